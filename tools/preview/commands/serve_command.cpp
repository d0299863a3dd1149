#include "tools/preview/commands/serve_command.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

#include "tools/common/excerpt.h"
#include "tools/preview/commands/reading_input.h"
#include "tools/preview/image/image_cache.h"
#include "tools/preview/scene/scene.h"
#include "tools/preview/serve/serve.h"

namespace zoz7::preview {

int serve_command(Options const& o) {
    Serve_Setup setup;
    std::tie(setup.host, setup.port) = *o.serve;
    setup.allow_remote = o.allow_remote;
    setup.threads = o.threads;
    setup.texture_budget = o.texture_budget;
    setup.encoding = o.encoding;
    setup.mesh_budget = o.mesh_budget;
    if (o.scene) {
        if (*o.scene == "-") {
            std::fprintf(stderr,
                         "zoz7-preview: --serve edits a scene file, which save writes back; "
                         "not standard input\n");
            return 2;
        }
        // The scene must read as the command line reads it before the page
        // is given it; the images it decodes are the first render's.
        setup.images = std::make_shared<Image_Cache>(o.texture_budget);
        int const read = reading_input([&] {
            read_scene(*o.scene, o.texture_budget, nullptr, setup.images.get(), o.mesh_budget);
            return 0;
        });
        if (read != 0) return read;
        setup.scene_file = *o.scene;
    }
    if (o.token_file) {
        int const read = reading_input([&] {
            setup.token = read_token_file(*o.token_file);
            return 0;
        });
        if (read != 0) return read;
    }

    // SIGINT and SIGTERM are taken by one thread, which stops the server;
    // every other thread, made after this, has them blocked.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    std::unique_ptr<Editor_Server> server;
    try {
        server = std::make_unique<Editor_Server>(setup);
        server->bind();
    } catch (Usage_Error const& e) {
        std::fprintf(stderr, "zoz7-preview: %s (see --help)\n", e.what());
        return 2;
    } catch (File_Error const& e) {
        // An address this machine will not serve is the option's fault.
        std::fprintf(stderr, "zoz7-preview: %s\n", e.what());
        return 2;
    }

    std::atomic<bool> signalled{false};
    std::atomic<bool> done{false};
    std::mutex done_mutex;
    std::condition_variable ended;
    std::thread watcher([&] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        if (!done) {
            signalled = true;
            server->stop();
            // Renders stop between rows; a worker that waits on a client's
            // bytes is not waited for: the signal ends the server in a second.
            std::unique_lock<std::mutex> lock(done_mutex);
            if (!ended.wait_for(lock, std::chrono::milliseconds(600),
                                [&] { return done.load(); })) {
                server->end_now();
            }
        }
    });
    std::printf(
        "zoz7-preview: editing %s at %s (Ctrl-C stops)\n",
        setup.scene_file ? zoz7::tools::file_name(*setup.scene_file).c_str() : "the default scene",
        server->page_url().c_str());
    std::fflush(stdout);
    errno = 0;
    bool const ok = server->run();
    int const run_errno = errno;  // 0 unless a failing call in run() set it
    {
        std::lock_guard<std::mutex> lock(done_mutex);
        done = true;
    }
    ended.notify_all();
    if (!signalled) pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    if (!ok && !signalled) {
        std::fprintf(stderr, "zoz7-preview: the server stopped: %s\n",
                     !server->failure().empty() ? server->failure().c_str()
                     : run_errno != 0           ? std::strerror(run_errno)
                                                : "its listening socket failed");
        return 1;
    }
    return 0;
}

}  // namespace zoz7::preview
