/*
 * Shares decoded pictures by file version within a byte budget, and keeps models by path, all
 * under one mutex. A read that misses registers a future under the lock and decodes after
 * releasing it, so later reads of that version wait for the one decode while other files go on.
 */
#include "tools/preview/image/image_cache.h"

#include <exception>
#include <iterator>
#include <optional>
#include <utility>

namespace zoz7::preview {

Image_Cache::Image_Cache(std::uint64_t budget) : budget_(budget) {}

std::shared_ptr<Rgba8_Image const> Image_Cache::decode(Png_File& png, std::string const& path) {
    File_Version const version = png.version();
    std::uint64_t const bytes = png.decoded_bytes();
    std::promise<Pixels> promise;
    std::shared_future<Pixels> kept;
    std::uint64_t made = 0;  // the entry this read adds, by its clock
    {
        std::lock_guard<std::mutex> lock(mutex_);
        made = ++clock_;
        std::optional<File_Version> before;
        if (auto const last = last_read_.find(path); last != last_read_.end()) {
            before = last->second;
        }
        last_read_[path] = version;
        if (auto const it = entries_.find(version); it != entries_.end()) {
            it->second.used = made;
            kept = it->second.pixels;
        } else {
            // Counted before the decode runs, so failed ones count too.
            ++decodes_;
            // The versions before, of this file or at this path, will not
            // be read again.
            if (before) {
                if (auto const e = entries_.find(*before); e != entries_.end()) drop(e);
            }
            for (auto e = entries_.begin(); e != entries_.end();) {
                // Taken before drop(), which erases e and so invalidates it.
                auto const next = std::next(e);
                if (e->first.device == version.device && e->first.inode == version.inode) drop(e);
                e = next;
            }
            // A picture larger than the whole budget goes to its caller alone: it evicts nothing,
            // and parallel reads of it each decode. The others are charged in full now, before
            // their pixels exist.
            if (bytes <= budget_) {
                make_room(bytes);
                entries_.emplace(version, Entry{promise.get_future().share(), bytes, made, made});
                bytes_ += bytes;
            }
        }
    }
    // One decode under way is waited for, outside the lock.
    if (kept.valid()) return kept.get();
    try {
        Pixels const pixels = std::make_shared<Rgba8_Image const>(png.decode());
        promise.set_value(pixels);
        return pixels;
    } catch (...) {
        // Those waiting get the fault too; the next read tries again.
        promise.set_exception(std::current_exception());
        std::lock_guard<std::mutex> lock(mutex_);
        // While the lock was free, this entry may have been evicted and another read may have
        // added its own for the same version. If this read made 5 and the entry there says 8, it
        // stays.
        if (auto const it = entries_.find(version);
            it != entries_.end() && it->second.made == made) {
            drop(it);
        }
        throw;
    }
}

void Image_Cache::make_room(std::uint64_t bytes) {
    // bytes_ never exceeds budget_, so the subtraction cannot wrap. With a budget of 100, 90 held
    // and 30 wanted, dropping a least recently used entry of 40 leaves 50 free, and the loop ends.
    while (!entries_.empty() && bytes > budget_ - bytes_) {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->second.used < oldest->second.used) oldest = it;
        }
        drop(oldest);
    }
}

// The caller holds mutex_. Reads already waiting on the entry keep their shared future, and so
// still get its result.
void Image_Cache::drop(std::map<File_Version, Entry>::iterator entry) {
    bytes_ -= entry->second.bytes;
    entries_.erase(entry);
}

std::shared_ptr<Obj_Model const> Image_Cache::model(std::string const& path,
                                                    File_Version const& version) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto const found = models_.find(path);
    if (found == models_.end() || !(found->second.first == version)) return nullptr;
    return found->second.second;
}

void Image_Cache::keep_model(std::string const& path, File_Version const& version,
                             std::shared_ptr<Obj_Model const> model) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces the path's model of any earlier version; models are not charged to the budget.
    models_[path] = {version, std::move(model)};
}

Image_Cache::Counts Image_Cache::counts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {entries_.size(), bytes_, decodes_};
}

}  // namespace zoz7::preview
