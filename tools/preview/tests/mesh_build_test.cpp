// The meshes' hierarchy is built on the process's one pool: no thread
// beyond the pool's and the callers' is made, for one caller or many at
// once, and the triangle a ray hits is the same on any number of threads,
// even where two triangles tie.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tools/preview/render/mesh_trace.h"
#include "tools/preview/render/parallel.h"
#include "tools/preview/scene/mesh.h"

namespace zoz7::preview {
namespace {

// The process's threads, as the kernel lists them. A thread is made first
// and kept, so that a runtime that starts a thread of its own with the
// process's second (ThreadSanitizer does) has it counted on both sides; one
// that had ended could still be listed for a moment after its join.
int process_threads() {
    static bool const kept = [] {
        std::thread([] {
            for (;;) pause();
        }).detach();
        return true;
    }();
    static_cast<void>(kept);
    int n = 0;
    DIR* const tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    while (dirent const* e = readdir(tasks)) n += e->d_name[0] != '.' ? 1 : 0;
    closedir(tasks);
    return n;
}

// A wavy sheet of 2 n^2 triangles, large enough that Embree shares its
// build out; placed twice over itself, so that every ray that hits it hits
// two triangles at the same distance.
std::vector<Object_Setup> two_sheets(int n) {
    auto mesh = std::make_shared<Mesh_Setup>();
    auto corner = [n](int i, int j) {
        double const x = 4.0 * i / n - 2.0, y = 4.0 * j / n - 2.0;
        return Vec3{x, y, 0.3 * std::sin(3.0 * x) * std::cos(2.0 * y)};
    };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            Mesh_Triangle t;
            t.corners = {corner(i, j), corner(i + 1, j), corner(i + 1, j + 1)};
            mesh->triangles.push_back(t);
            t.corners = {corner(i, j), corner(i + 1, j + 1), corner(i, j + 1)};
            mesh->triangles.push_back(t);
        }
    }
    Object_Setup o;
    o.kind = Object_Setup::Kind::mesh;
    o.mesh = mesh;
    return {o, o};
}

std::vector<std::optional<Mesh_Hit>> hits(Mesh_Tracer const& tracer) {
    Vec3 const toward = Vec3{0.1, 0.2, 1.0} * (1.0 / std::sqrt(1.05));
    std::vector<std::optional<Mesh_Hit>> found;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 120; ++x) {
            found.push_back(tracer.trace({-2.2 + x / 27.0, -2.2 + y / 27.0, 0.0}, toward));
        }
    }
    return found;
}

void expect_same_hits(std::vector<std::optional<Mesh_Hit>> const& got,
                      std::vector<std::optional<Mesh_Hit>> const& want, int threads) {
    ASSERT_EQ(got.size(), want.size());
    int differ = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i].has_value() != want[i].has_value()) {
            ++differ;
        } else if (got[i]) {
            Mesh_Hit const &a = *got[i], &b = *want[i];
            // Compared as bits: the same values, not near ones.
            differ += a.object != b.object || a.triangle != b.triangle ||
                              std::memcmp(&a.t, &b.t, sizeof a.t) != 0 ||
                              std::memcmp(&a.b1, &b.b1, sizeof a.b1) != 0 ||
                              std::memcmp(&a.b2, &b.b2, sizeof a.b2) != 0
                          ? 1
                          : 0;
        }
    }
    EXPECT_EQ(differ, 0) << "built on " << threads << " threads";
}

TEST(Mesh_Build, RunsOnThePoolAlone) {
    std::vector<Object_Setup> const sheets = two_sheets(120);
    // One thread first, while the pool may not have been started: then
    // not one thread is made.
    for (int threads : {1, 2, 4, 15, 64, 0}) {
        int const before = process_threads();
        std::size_t const pool_before = pool_threads();
        Mesh_Tracer const tracer(sheets, threads, Priority::full);
        int const made = process_threads() - before;
        EXPECT_EQ(made, static_cast<int>(pool_threads() - pool_before))
            << "built on " << threads << " threads, the pool made " << pool_threads() - pool_before
            << " of them";
        if (threads == 1) {
            EXPECT_EQ(made, 0);
        }
    }
}

TEST(Mesh_Build, HitsDoNotDependOnThreads) {
    std::vector<Object_Setup> const sheets = two_sheets(120);
    std::vector<std::optional<Mesh_Hit>> const alone = hits(Mesh_Tracer(sheets, 1, Priority::full));
    int seen = 0;
    for (auto const& h : alone) seen += h ? 1 : 0;
    ASSERT_GT(seen, 10000);
    for (int threads : {2, 3, 15, 0}) {
        expect_same_hits(hits(Mesh_Tracer(sheets, threads, Priority::quick)), alone, threads);
    }
}

// More callers than cores building at once, each on every core: no more
// threads join a build than its arena has seats, or Embree's tasking
// system could make a thread of its own for the rest (as it does where
// the arena has one seat: see OnOneCore below).
TEST(Mesh_Build, ManyCallersAtOnceMakeNoOtherThread) {
    int const before = process_threads();
    std::size_t const pool_before = pool_threads();
    std::vector<Object_Setup> const sheets = two_sheets(120);
    std::vector<std::optional<Mesh_Hit>> const alone = hits(Mesh_Tracer(sheets, 1, Priority::full));
    std::size_t const callers = 2 * std::thread::hardware_concurrency();
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t built = 0;
    bool counted = false;
    int made = 0;
    std::vector<std::vector<std::optional<Mesh_Hit>>> found(callers);
    std::vector<std::thread> threads;
    for (std::size_t c = 0; c < callers; ++c) {
        threads.emplace_back([&, c] {
            Mesh_Tracer const tracer(sheets, 0, c % 2 == 0 ? Priority::full : Priority::quick);
            found[c] = hits(tracer);
            std::unique_lock<std::mutex> lock(mutex);
            // Counted while every caller holds its tracer.
            if (++built == callers) {
                made = process_threads() - before;
                counted = true;
                changed.notify_all();
            }
            changed.wait(lock, [&] { return counted; });
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(made, static_cast<int>(callers + pool_threads() - pool_before));
    for (auto const& f : found) expect_same_hits(f, alone, 0);
}

// The test above in a process of its own kept to one core, where Embree's
// arena has one seat and a thread joining a build while it is taken has
// the tasking system make a thread to run the build's part for it.
TEST(Mesh_Build, OnOneCoreManyCallersMakeNoOtherThread) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::size_t cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
    ASSERT_LT(cpu, CPU_SETSIZE);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    char const* const filter = "--gtest_filter=Mesh_Build.ManyCallersAtOnceMakeNoOtherThread";
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only calls a forked child of a threaded process may make.
        if (sched_setaffinity(0, sizeof one, &one) == 0) {
            execl("/proc/self/exe", "/proc/self/exe", filter, static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace zoz7::preview
