# The README's quick start shows examples/scenes/spheres.json whole, and its
# commands name that file: the two must not drift apart.
#   -DREADME=<README.md> -DSCENE=<examples/scenes/spheres.json> -DNAME=<as the README names it>
file(READ ${README} readme)
file(READ ${SCENE} scene)
string(FIND "${readme}" "```json\n${scene}```\n" shown)
if(shown EQUAL -1)
  message(FATAL_ERROR "${README} does not show ${SCENE} as it is, in a ```json block")
endif()
string(FIND "${readme}" "build/bin/zoz7-preview ${NAME} --serve 8080" serve)
if(serve EQUAL -1)
  message(FATAL_ERROR "${README}'s editor command does not open ${NAME}")
endif()
