// Loading the library: it asks, once and for its own module, to hear nothing
// of threads starting and ending.
#include <gtest/gtest.h>

#include "host/stand_in/stand_in.h"
#include "tests/platform/module.h"

#if defined(_WIN32)
#include <atomic>

#include "tests/platform/loader_entry.h"
#endif

namespace {

using zoz7::test::library_address;
using zoz7::test::module_at;

#if defined(_WIN32)

using zoz7::test::Entry_Point;
using zoz7::test::Loader_Entry;
using zoz7::test::loader_entry;
using zoz7::test::no_thread_calls;

// Stands in for a module's entry point while a thread comes and goes, and
// counts what the loader tells the module.
struct Watch {
    Loader_Entry* entry = nullptr;
    Entry_Point original = nullptr;
    std::atomic<int> attached{0};
    std::atomic<int> detached{0};
};

Watch watches[2];

template <int n>
BOOL WINAPI watching_entry(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_THREAD_ATTACH) {
        ++watches[n].attached;
    } else if (reason == DLL_THREAD_DETACH) {
        ++watches[n].detached;
    }
    return watches[n].original(module, reason, reserved);
}

DWORD WINAPI do_nothing(LPVOID) { return 0; }

// The library exports nothing that could tell what it hears; so, for one
// thread's life, the entry point the loader calls for it is one that counts.
TEST(Library_Load, ThreadsStartingAndEndingCallNothingInTheLibrary) {
    Loader_Entry* const library = loader_entry(library_address());
    Loader_Entry* const host = loader_entry(&VARUV);
    ASSERT_NE(library, nullptr);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(library, host);
    ASSERT_NE(library->entry_point, nullptr) << "the library has an entry point (DllMain)";

    // The host asks for nothing, so its entry point shows that the watch
    // sees the notifications a module is sent.
    Entry_Point const watching[2] = {watching_entry<0>, watching_entry<1>};
    Loader_Entry* const entries[2] = {library, host};
    for (int n = 0; n < 2; ++n) {
        watches[n].attached = 0;
        watches[n].detached = 0;
        watches[n].entry = entries[n];
        watches[n].original = reinterpret_cast<Entry_Point>(entries[n]->entry_point);
        entries[n]->entry_point = reinterpret_cast<void*>(watching[n]);
    }

    HANDLE const thread = CreateThread(nullptr, 0, do_nothing, nullptr, 0, nullptr);
    if (thread != nullptr) {
        // Signalled once the thread has ended, after the loader's detach calls.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    for (Watch& watch : watches) {
        watch.entry->entry_point = reinterpret_cast<void*>(watch.original);
    }
    ASSERT_NE(thread, nullptr);

    EXPECT_EQ(watches[1].attached, 1);
    EXPECT_EQ(watches[1].detached, 1);
    EXPECT_EQ(watches[0].attached, 0);
    EXPECT_EQ(watches[0].detached, 0);
    // The loader's record says why.
    EXPECT_NE(library->flags & no_thread_calls, 0u);
    EXPECT_EQ(host->flags & no_thread_calls, 0u);
}

#else

// Here the host's DisableThreadLibraryCalls records its caller's handle.
TEST(Library_Load, AsksOnceForItsOwnModuleToHearNothingOfThreads) {
    EXPECT_EQ(stand_in::thread_calls_disabled_count(), 1);
    ASSERT_NE(stand_in::thread_calls_disabled_for(), nullptr);
    zoz7::test::Module const asked_for = module_at(stand_in::thread_calls_disabled_for());
    zoz7::test::Module const library = module_at(library_address());
    EXPECT_EQ(asked_for.base, library.base) << asked_for.path << " is not " << library.path;
    EXPECT_NE(library.base, module_at(&VARUV).base) << "the library and the host are apart";
    EXPECT_NE(library.path.find("libzoz7.so"), std::string::npos) << library.path;
}

#endif

}  // namespace
