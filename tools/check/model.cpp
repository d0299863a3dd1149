// The object model through the handles and data classes, seen from the
// check's own texture data: defaults, type codes, copy, diffuse_texture and
// the last release; then handles to shared records copied and dropped on
// several threads. The lock audit watches every count involved.
#include <string.h>

#include "tools/check/check.h"

namespace zoz7::check {
namespace {

using zoz7::samples::Field;
using zoz7::samples::material_names;
using zoz7::samples::Slot;

// Builds a check's title, as "objects ", the material's name, ": " and what. The pointer from
// c_str() points into this object, so a temporary Name serves only until the end of the full
// expression, here the report.check call it is passed to.
struct Name {
    Text text;
    Name(int material, char const* what) {
        text << "objects " << material_names[material] << ": " << what;
    }
    char const* c_str() const { return text.c_str(); }
};

// "1 texture", "7 textures".
char const* plural(int n) { return n == 1 ? "" : "s"; }

// A field with words 0 is an index held in one 32-bit integer, so it takes 4 bytes like a one-word
// field; a field of 3 words takes 12.
int field_bytes(Field const& f) { return f.words == 0 ? 4 : 4 * f.words; }

// Bits no default has and a copy must keep: signalling NaNs with payloads,
// -0 and a subnormal, a different one in each word.
uint32_t marker(int field, int word, bool index) {
    // An index gets a small nonzero number of its own: field 0 holds 1, field 4 holds 5.
    if (index) {
        return static_cast<uint32_t>(field + 1);
    }
    // The sum field + word rotates the choice, so neighbouring words of a field differ in kind.
    // Only the NaN gets a payload, unique to its word: field 1, word 2 picks markers[0] and
    // becomes 0x7fa00006. A copy that passed such a value through an x87 register as a float would
    // set the quiet bit, giving 0x7fe00006, and so be noticed.
    uint32_t const markers[3] = {0x7fa00000u, 0x80000000u, 0x00000001u};
    uint32_t const m = markers[(field + word) % 3];
    return m == 0x7fa00000u ? m | static_cast<uint32_t>(field * 3 + word + 1) : m;
}

// Compares the record's fields with the data file's settings for material m, then its slots and
// its count. Must run before check_material marks the fields and fills the slots, since it expects
// the state the constructor left.
void check_defaults(Report& report, Data const& data, int m, OL_Material_Data& record) {
    Field const* fields = nullptr;
    int const field_count = zoz7::samples::fields_of(m, fields);
    Text detail;
    int compared = 0;
    for (int i = 0; i < data.file.default_count; ++i) {
        zoz7::samples::Default_Setting const& d = data.file.defaults[i];
        if (d.material != m) {
            continue;
        }
        // Counted before the name is looked up, so a setting with an unknown name is reported as
        // that and does not also show up as a missing default below.
        ++compared;
        Field const* const f = zoz7::samples::find_field(m, d.field.name);
        if (f == nullptr) {
            detail << (detail.empty() ? "" : "; ") << "no field " << d.field.name;
            continue;
        }
        uint32_t held[3] = {};
        // Taken as raw words and compared as integers: a float comparison would call 0 and -0
        // equal and a NaN unequal to itself.
        memcpy(held, f->locate(record), static_cast<size_t>(field_bytes(*f)));
        for (int w = 0; w < (f->words == 0 ? 1 : f->words); ++w) {
            if (held[w] != d.field.words[w]) {
                detail << (detail.empty() ? "" : "; ") << f->name << " holds "
                       << Text().hex(held[w]).c_str() << ", not "
                       << Text().hex(d.field.words[w]).c_str();
                // One message for a field is enough, at its first differing word.
                break;
            }
        }
    }
    if (compared != field_count) {
        detail << (detail.empty() ? "" : "; ") << "the data file gives " << compared
               << " defaults for " << field_count << " fields";
    }
    Slot const* slots = nullptr;
    int const slot_count = zoz7::samples::slots_of(m, slots);
    for (int i = 0; i < slot_count; ++i) {
        if (slots[i].locate(record).data != nullptr) {
            detail << (detail.empty() ? "" : "; ") << slots[i].name << " is not empty";
        }
    }
    // The one reference is the new handle's own.
    if (record.reference_count != 1) {
        detail << (detail.empty() ? "" : "; ") << "the new handle's record has count "
               << static_cast<long>(record.reference_count);
    }
    Text pass;
    pass << field_count << " fields bit for bit";
    if (slot_count > 0) {
        pass << ", " << slot_count << " texture slot" << plural(slot_count) << " empty";
    }
    report.check(detail.empty(), Name(m, "a new record holds the defaults").c_str(),
                 detail.empty() ? pass : detail);
}

// What becomes of one texture. The texture is given pointers to the last three members, so that
// its end can be read here once the object itself is gone; the entry must therefore stay in place
// until the texture is destroyed.
struct Texture_Watch {
    Texture* texture;
    bool destroyed;
    int32_t count_at_destruction;
    bool under_lock;
};

// Takes one material through its life: new record, marked fields and filled slots, copy,
// diffuse_texture, then the two releases. The steps build on each other, as the counts expected
// later include the references taken earlier.
void check_material(Report& report, Data const& data, int m) {
    OL_Material handle = make_material(m);
    if (!report.check(handle.data != nullptr,
                      Name(m, "the handle constructor gives a record").c_str())) {
        return;
    }
    // Refers to the object the handle owns, so it may be used only until handle is released below.
    OL_Material_Data& record = *handle.data;
    check_defaults(report, data, m, record);

    Text type;
    type << "type " << static_cast<long>(record.type());
    report.check(record.type() == type_code(m), Name(m, "type code").c_str(), type);

    // Every field marked, every slot given a texture of the check's own.
    Field const* fields = nullptr;
    int const field_count = zoz7::samples::fields_of(m, fields);
    for (int i = 0; i < field_count; ++i) {
        uint32_t words[3];
        for (int w = 0; w < 3; ++w) {
            words[w] = marker(i, w, fields[i].words == 0);
        }
        // All three words are prepared, but only the field's own size is written: 4 bytes for an
        // index, which takes word 0 alone.
        memcpy(fields[i].locate(record), words, static_cast<size_t>(field_bytes(fields[i])));
    }
    Slot const* slots = nullptr;
    int const slot_count = zoz7::samples::slots_of(m, slots);
    // Indexed by slot, so a material may have at most eight slots.
    Texture_Watch textures[8] = {};
    for (int i = 0; i < slot_count; ++i) {
        Texture_Watch& t = textures[i];
        // The two flags follow the slot number so that the textures differ: slots 0 to 3 get
        // true/true, false/false, true/false and false/true, which is all four combinations.
        t.texture = new Texture(OL_RGBA{0.25f, 0.5f, 0.75f, 1.0f}, i % 2 == 0, i % 3 == 0);
        if (t.texture == nullptr) {
            report.check(false, Name(m, "copy").c_str(), Text() << "no memory for a texture");
            return;
        }
        t.texture->destroyed = &t.destroyed;
        t.texture->count_at_destruction = &t.count_at_destruction;
        t.texture->destroyed_under_lock = &t.under_lock;
        // The slot's handle is now the texture's only reference. The counts expected from here on
        // follow from that: 2 with the copy, 3 with the diffuse handle too, 1 after the first
        // record is gone.
        slots[i].locate(record) = hold(t.texture);
        watch(&t.texture->reference_count, "the texture in a slot");
    }
    watch(&record.reference_count, "a record's count");

    // copy: a new object of the same class, count 0, every field's bits, the
    // same textures with one reference more each.
    OL_Counted* const copied = record.copy();
    Text detail;
    OL_Material copy_handle;
    if (copied == nullptr) {
        detail << "copy gave null";
    } else {
        auto* copy = static_cast<OL_Material_Data*>(copied);
        if (copy->reference_count != 0) {
            detail << "the copy's count is " << static_cast<long>(copy->reference_count)
                   << ", not 0";
        }
        // The first word of an object with virtual functions is its pointer to the virtual table
        // in both ABIs, so equal words mean the same dynamic class.
        if (*reinterpret_cast<void* const*>(copy) != *reinterpret_cast<void* const*>(&record)) {
            detail << (detail.empty() ? "" : "; ") << "the copy is of another class";
        }
        for (int i = 0; i < field_count; ++i) {
            if (!same_bytes(fields[i].locate(*copy), fields[i].locate(record),
                            static_cast<unsigned>(field_bytes(fields[i])))) {
                detail << (detail.empty() ? "" : "; ") << fields[i].name << " differs";
            }
        }
        for (int i = 0; i < slot_count; ++i) {
            if (slots[i].locate(*copy).data != host_view(textures[i].texture)) {
                detail << (detail.empty() ? "" : "; ") << slots[i].name
                       << " is not the source's texture";
            } else if (textures[i].texture->reference_count != 2) {
                detail << (detail.empty() ? "" : "; ") << "the texture in " << slots[i].name
                       << " has count " << static_cast<long>(textures[i].texture->reference_count)
                       << ", not 2";
            }
        }
        // Gives the copy its first reference, so that it outlives the source's release below.
        zoz7::store(copy_handle, copy);
    }
    Text pass;
    pass << "count 0, " << field_count << " fields' bits";
    if (slot_count > 0) {
        pass << ", " << slot_count << " texture" << plural(slot_count)
             << " shared with one reference each";
    }
    report.check(detail.empty(), Name(m, "copy").c_str(), detail.empty() ? pass : detail);

    // diffuse_texture: a new handle to the texture slot's texture, or none.
    {
        Text d;
        // The block ends this handle's life before the releases. Were it still held, the texture
        // in slot 0 would count 2 after the first release instead of 1, and would survive the
        // last.
        OL_Texture const diffuse = record.diffuse_texture();
        // Slot 0 is taken as the slot diffuse_texture reads; a material without slots must give an
        // empty handle.
        OL_Texture_Data* const wanted = slot_count > 0 ? host_view(textures[0].texture) : nullptr;
        if (diffuse.data != wanted) {
            d << "gave another texture than the texture slot's";
        } else if (wanted != nullptr && textures[0].texture->reference_count != 3) {
            d << "the texture's count is "
              << static_cast<long>(textures[0].texture->reference_count)
              << " with the new handle, not 3";
        }
        report.check(
            d.empty(), Name(m, "diffuse_texture").c_str(),
            d.empty() ? (Text() << (wanted ? "a new handle to texture" : "no texture")) : d);
    }
    // Entering the lock makes the audit compare the counts, so a change the calls above made
    // outside it is caught before the releases.
    audit_now();

    // The releases: the first leaves the textures to the copy, the last
    // destroys the copy and then, inside the same lock, its textures.
    unwatch(&record.reference_count);
    Text last;
    zoz7::release(handle);
    for (int i = 0; i < slot_count; ++i) {
        // Asked first, because a destroyed texture's count can no longer be read.
        if (textures[i].destroyed) {
            last << (last.empty() ? "" : "; ") << "the texture in " << slots[i].name
                 << " went with the first of two records";
        } else if (textures[i].texture->reference_count != 1) {
            last << (last.empty() ? "" : "; ") << "the texture in " << slots[i].name
                 << " has count " << static_cast<long>(textures[i].texture->reference_count)
                 << " after the first record went, not 1";
        }
    }
    zoz7::release(copy_handle);
    for (int i = 0; i < slot_count; ++i) {
        Texture_Watch const& t = textures[i];
        if (!t.destroyed) {
            last << (last.empty() ? "" : "; ") << "the texture in " << slots[i].name
                 << " was never destroyed (" << static_cast<long>(t.texture->reference_count)
                 << " references not given back)";
            unwatch(&t.texture->reference_count);
        } else if (t.count_at_destruction != 0 || !t.under_lock) {
            // Both facts were stored at the moment of destruction: the count must have reached 0,
            // and the lock must have been held by then.
            last << (last.empty() ? "" : "; ") << "the texture in " << slots[i].name
                 << " destroyed " << (t.under_lock ? "with a count" : "outside the lock");
        }
    }
    Text pass_last;
    if (slot_count > 0) {
        pass_last << slot_count << " texture" << plural(slot_count)
                  << " destroyed inside the lock by the last release";
    } else {
        pass_last << "no texture slots";
    }
    report.check(last.empty(),
                 Name(m, "the last release destroys the record, then its textures").c_str(),
                 last.empty() ? pass_last : last);
}

// ---- Handles on several threads --------------------------------------------------------

constexpr int handle_rounds = 1500;

// Points at handles on check_threads' stack, which stay valid because that function waits for its
// threads before returning.
struct Shared {
    OL_Material const* records[2];
};

// One round takes a reference to a shared record, copies the record, takes two handles to the
// copy's texture, and lets everything go at the closing brace. The handles are the thread's own,
// so what the threads contend for is the counts of the shared records and textures.
DWORD WINAPI copy_and_drop(LPVOID argument) {
    auto const* shared = static_cast<Shared const*>(argument);
    for (int round = 0; round < handle_rounds; ++round) {
        OL_Material const& source = *shared->records[round % 2];
        OL_Material handle = source;
        OL_Material copy;
        zoz7::store(copy, static_cast<OL_Material_Data*>(handle.data->copy()));
        OL_Texture const diffuse = copy.data->diffuse_texture();
        OL_Texture again = diffuse;
        // Drops the shared record's reference while another is taken on the private copy. The
        // record survives this, since the handle in check_threads still holds it.
        handle = copy;
    }
    return 0;
}

void check_threads(Report& report) {
    char const* const name = "threads: handles to shared records copied and dropped on 4 threads";
    long const changes_before = lock_counts().changes_outside;
    if (changes_before > 0) {
        // Counts that change outside the lock on one thread lose changes on
        // several, and a record freed early would take this program down
        // before its report.
        report.check(false, name, Text() << "not run: counts already change outside the lock");
        return;
    }
    OL_Material records[2] = {make_material(0), make_material(2)};
    Texture* textures[8] = {};
    int texture_count = 0;
    for (int r = 0; r < 2; ++r) {
        int const m = r == 0 ? 0 : 2;
        Slot const* slots = nullptr;
        int const n = zoz7::samples::slots_of(m, slots);
        // Textures of both records go into the one array of eight, so their slots together may not
        // exceed that. A null record skips the loop and is reported after it.
        for (int i = 0; i < n && records[r].data != nullptr; ++i) {
            Texture* const t = new Texture(OL_RGBA{1.0f, 1.0f, 1.0f, 1.0f}, false, false);
            if (t == nullptr) {
                continue;
            }
            slots[i].locate(*records[r].data) = hold(t);
            watch(&t->reference_count, "a shared texture");
            textures[texture_count++] = t;
        }
        if (records[r].data != nullptr) {
            watch(&records[r].data->reference_count, "a shared record");
        }
    }
    if (records[0].data == nullptr || records[1].data == nullptr) {
        report.check(false, name, Text() << "no records to share");
        return;
    }
    Shared shared{{&records[0], &records[1]}};
    HANDLE threads[max_threads] = {};
    int started = 0;
    for (HANDLE& thread : threads) {
        thread = CreateThread(nullptr, 0, copy_and_drop, &shared, 0, nullptr);
        // Adds 1 for a thread that started and 0 for one that did not; the others still run, and
        // the shortfall is reported below.
        started += thread != nullptr;
    }
    for (HANDLE thread : threads) {
        if (thread != nullptr) {
            // Waits for every started thread before the counts are read, since a round in progress
            // holds extra references.
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
    }
    Text detail;
    for (int r = 0; r < 2; ++r) {
        // The 1 is the handle in records; a higher count means a reference was not given back, a
        // lower one that too many were.
        if (records[r].data->reference_count != 1) {
            detail << (detail.empty() ? "" : "; ") << "a record has count "
                   << static_cast<long>(records[r].data->reference_count) << ", not 1";
        }
    }
    for (int i = 0; i < texture_count; ++i) {
        if (textures[i]->reference_count != 1) {
            detail << (detail.empty() ? "" : "; ") << "a texture has count "
                   << static_cast<long>(textures[i]->reference_count) << ", not 1";
            // One wrong texture is enough to fail the check, so the rest are not listed.
            break;
        }
    }
    if (started != max_threads) {
        detail << (detail.empty() ? "" : "; ") << "only " << started << " threads started";
    }
    audit_now();
    long const changes = lock_counts().changes_outside - changes_before;
    if (changes > 0) {
        detail << (detail.empty() ? "" : "; ") << changes << " counts changed outside the lock";
    }
    Text pass;
    pass << handle_rounds << " rounds on each, every count back where it started";
    report.check(detail.empty(),
                 "threads: handles to shared records copied and dropped on 4 threads",
                 detail.empty() ? pass : detail);
    for (OL_Material& record : records) {
        // Off the audit's list first, as in check_material, since the release may free the record.
        unwatch(&record.data->reference_count);
        zoz7::release(record);
    }
}

}  // namespace

// Needs watch_lock to have redirected the lock calls already. Auditing is switched on before the
// first handle is made, which also takes a fresh snapshot. The single-threaded materials come
// first because check_threads declines to run if they showed a count changing outside the lock.
void check_objects(Report& report, Data const& data) {
    audit(true);
    for (int m = 0; m < 3; ++m) {
        check_material(report, data, m);
    }
    audit_now();
    check_count_changes(report);
    check_threads(report);
    audit_now();
    // Later entries into the lock, such as those during shading, then skip the comparison of
    // counts.
    audit(false);
}

}  // namespace zoz7::check
