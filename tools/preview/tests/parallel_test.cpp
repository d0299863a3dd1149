// The process's one pool: every task once, from many callers at once, at
// either priority; a task's exception reaches its caller and leaves the
// pool working; and pictures made at once are the bytes of one made alone.
#include "tools/preview/render/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tools/preview/render/pipeline.h"
#include "tools/preview/scene/scene.h"

namespace zoz7::preview {
namespace {

TEST(Parallel_For, EveryTaskOnceFromCallersAtOnce) {
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int c = 0; c < 6; ++c) {
        callers.emplace_back([c, &wrong] {
            for (std::size_t count : {0u, 1u, 2u, 97u, 1000u}) {
                for (int threads : {1, 3, 64}) {
                    std::vector<int> ran(count, 0);
                    parallel_for(count, threads, c % 2 == 0 ? Priority::quick : Priority::full,
                                 [&](std::size_t i) { ++ran[i]; });
                    for (int n : ran) wrong += n == 1 ? 0 : 1;
                }
            }
        });
    }
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(wrong, 0);
}

TEST(Parallel_For, AFailingTaskStopsTheRestAndReachesTheCaller) {
    // Each task takes a millisecond, so that the rest, left to run, would
    // take seconds: far longer than the throw, however slow a process's
    // first throw is (under AddressSanitizer it outlasted 100000 tasks
    // that took no time).
    std::atomic<int> ran{0};
    EXPECT_THROW(parallel_for(100000, 8, Priority::full,
                              [&](std::size_t i) {
                                  ++ran;
                                  if (i == 10) throw std::runtime_error("task 10");
                                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                              }),
                 std::runtime_error);
    EXPECT_LT(ran, 100000);
    std::atomic<int> after{0};
    parallel_for(50, 8, Priority::quick, [&](std::size_t) { ++after; });
    EXPECT_EQ(after, 50);
}

// Quick passes and full renders made at once over the one pool are the
// bytes of each made alone on one thread.
TEST(Parallel_For, PicturesMadeAtOnceAreThoseMadeAlone) {
    Scene_Setup scene = default_scene();
    scene.width = 96;
    scene.height = 40;
    scene.samples = 2;
    Scene_Setup quick = scene;
    quick.samples = 1;
    Render_Request alone;
    alone.threads = 1;
    std::vector<std::uint8_t> const full_png = render_picture(scene, {}, alone).png;
    std::vector<std::uint8_t> const quick_png = render_picture(quick, {}, alone).png;
    std::atomic<int> differ{0};
    std::vector<std::thread> tabs;
    for (int i = 0; i < 6; ++i) {
        tabs.emplace_back([&, i] {
            Render_Request r;
            r.priority = i % 2 == 0 ? Priority::quick : Priority::full;
            for (int k = 0; k < 3; ++k) {
                bool const q = r.priority == Priority::quick;
                if (render_picture(q ? quick : scene, {}, r).png != (q ? quick_png : full_png)) {
                    ++differ;
                }
            }
        });
    }
    for (std::thread& t : tabs) t.join();
    EXPECT_EQ(differ, 0);
    EXPECT_LT(pool_threads(), std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace
}  // namespace zoz7::preview
