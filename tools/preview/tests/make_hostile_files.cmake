# Files that no name in a scene may make the preview wait on or walk: FIFOs,
# and PNGs whose size is holes, past what their header's image can take or
# within it. Made where the tests run, as git keeps none of them.
#   -DDIR=<folder> -DSCENES=<the test scenes>
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
foreach(fifo fifo.json fifo.png)
  execute_process(COMMAND mkfifo ${DIR}/${fifo} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "mkfifo ${DIR}/${fifo}: ${failed}")
  endif()
endforeach()
# A 2 x 2 image in a terabyte of holes.
file(COPY_FILE ${SCENES}/two_by_two.png ${DIR}/terabyte.png)
# 8192 x 8192 at 16 bits of RGBA, in 200 MiB of holes: a size its header allows.
execute_process(COMMAND printf
  "\\211PNG\\r\\n\\032\\n\\0\\0\\0\\rIHDR\\0\\0\\040\\0\\0\\0\\040\\0\\020\\006\\0\\0\\0\\0\\0\\0\\0"
  OUTPUT_FILE ${DIR}/holes.png)
foreach(sized terabyte.png:1T holes.png:200M)
  string(REPLACE ":" ";" sized ${sized})
  list(GET sized 0 name)
  list(GET sized 1 size)
  execute_process(COMMAND truncate -s ${size} ${DIR}/${name} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "truncate ${DIR}/${name}: ${failed}")
  endif()
endforeach()
file(READ ${SCENES}/small.json scene)
foreach(texture fifo terabyte holes)
  string(REPLACE "two_by_two.png" "${texture}.png" named "${scene}")
  file(WRITE ${DIR}/${texture}_texture.json "${named}")
endforeach()
