// On Windows the global lock is the system's critical section, entered by the
// library through kernel32 itself; its owner and recursion count show it.
#include <gtest/gtest.h>
#include <windows.h>

#include "core/counted.h"
#include "host/stand_in/stand_in.h"
#include "materials/basic_textured/material.h"
#include "tests/support/support.h"

namespace {

HANDLE this_thread() {
    return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId()));
}

DWORD WINAPI try_to_enter(LPVOID entered) {
    BOOL const got = TryEnterCriticalSection(&VARUV.lock);
    if (got) {
        LeaveCriticalSection(&VARUV.lock);
    }
    *static_cast<BOOL*>(entered) = got;
    return 0;
}

BOOL another_thread_enters() {
    BOOL entered = FALSE;
    HANDLE const thread = CreateThread(nullptr, 0, try_to_enter, &entered, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return entered;
}

TEST(Global_Lock, IsAReentrantCriticalSectionOwnedByOneThread) {
    EXPECT_TRUE(another_thread_enters());
    EnterCriticalSection(&VARUV.lock);
    EnterCriticalSection(&VARUV.lock);
    EXPECT_EQ(VARUV.lock.OwningThread, this_thread());
    EXPECT_EQ(VARUV.lock.RecursionCount, 2);
    EXPECT_FALSE(another_thread_enters());
    LeaveCriticalSection(&VARUV.lock);
    EXPECT_EQ(VARUV.lock.RecursionCount, 1);
    EXPECT_FALSE(another_thread_enters());
    LeaveCriticalSection(&VARUV.lock);
    EXPECT_EQ(VARUV.lock.RecursionCount, 0);
    EXPECT_TRUE(another_thread_enters());
}

// Texture data that notes, as it is destroyed, how the lock is held.
class Watched_Texture : public OL_Texture_Data {
public:
    Watched_Texture(HANDLE* owner, LONG* recursion) : owner_(owner), recursion_(recursion) {}
    ~Watched_Texture() override {
        *owner_ = VARUV.lock.OwningThread;
        *recursion_ = VARUV.lock.RecursionCount;
    }
    OL_RGBA lookup(OL_Parameter const*, int, OL_Point const*, OL_Vector const*,
                   OL_Rendition const*) const override {
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }

private:
    HANDLE* owner_;
    LONG* recursion_;
};

class Global_Lock_Use : public zoz7::test::Host_Test {};

TEST_F(Global_Lock_Use, LibraryEntersItAgainToReleaseATextureOfDataItDeletes) {
    HANDLE owner = nullptr;
    LONG recursion = -1;
    // Data with the only reference to a texture, left by the host in the next
    // handle: the library's handle constructor releases it, deleting it inside
    // the lock, and its destructor releases the texture inside it again.
    auto* left = new OL_Basic_Textured_Material_Data;
    zoz7::store(left->texture, new Watched_Texture(&owner, &recursion));
    stand_in::leave_in_next_material(left);
    OL_Basic_Textured_Material material;
    EXPECT_EQ(owner, this_thread());
    EXPECT_EQ(recursion, 2);
    EXPECT_EQ(VARUV.lock.RecursionCount, 0);
}

}  // namespace
