/*
 * Gathers the outcomes of the checks, prints each as it comes and can write the stored ones as
 * JSON. Messages are put together in Text, a bounded string builder; Report copies them into
 * lines_, while passed_ and failed_ are counted apart from the stored lines. write_json only reads
 * what has been gathered, so it belongs after the last check, and close turns the two counters
 * into 0 or 1.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tools/check/check.h"

namespace zoz7::check {

// Text that does not fit is cut without notice; one byte is always kept for the closing zero.
Text& Text::operator<<(char const* text) {
    for (char const* p = text; *p != 0 && length_ + 1 < sizeof buffer_; ++p) {
        buffer_[length_++] = *p;
    }
    buffer_[length_] = 0;
    return *this;
}

Text& Text::operator<<(unsigned long value) {
    char digits[24];
    int n = 0;
    // The digits come out lowest first and are turned round below: 407 gives 7, 0, 4. Testing at
    // the end of the loop lets 0 still yield one digit.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char text[24];
    for (int i = 0; i < n; ++i) {
        text[i] = digits[n - 1 - i];
    }
    text[n] = 0;
    return *this << text;
}

Text& Text::operator<<(long value) {
    // Subtracting as unsigned also works for the lowest long, whose negation would overflow a
    // long.
    if (value < 0) {
        *this << "-";
        return *this << (0ul - static_cast<unsigned long>(value));
    }
    return *this << static_cast<unsigned long>(value);
}

Text& Text::hex(uint32_t value) {
    char text[9];
    for (int i = 7; i >= 0; --i) {
        text[i] = "0123456789abcdef"[value & 15];
        value >>= 4;
    }
    text[8] = 0;
    return *this << text;
}

namespace {

char* copy_of(char const* text) {
    size_t const n = strlen(text);
    auto* copy = static_cast<char*>(malloc(n + 1));
    if (copy != nullptr) {
        memcpy(copy, text, n + 1);
    }
    return copy;
}

// A JSON string: the report's text is ASCII of its own making, but a path
// may hold anything. Written a piece at a time, so that no call writes a
// single character (which the compiler would make an fputc).
void put_json_string(FILE* file, char const* text) {
    Text piece;
    piece << "\"";
    for (char const* p = text; *p != 0; ++p) {
        // A step adds at most six characters, so writing the piece out in time keeps Text from
        // cutting it.
        if (piece.length() > 200) {
            fputs(piece.c_str(), file);
            piece = Text();
        }
        char const c = *p;
        if (c == '"' || c == '\\') {
            char const escaped[3] = {'\\', c, 0};
            piece << escaped;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char const escaped[7] = {
                '\\', 'u', '0', '0', "0123456789abcdef"[(c >> 4) & 15], "0123456789abcdef"[c & 15],
                0};
            piece << escaped;
        } else {
            char const plain[2] = {c, 0};
            piece << plain;
        }
    }
    piece << "\"";
    fputs(piece.c_str(), file);
}

char const* status_name(Status status) {
    switch (status) {
        case Status::passed:
            return "passed";
        case Status::failed:
            return "failed";
        case Status::explained:
            break;
    }
    return "explained by this runtime's pow";
}

}  // namespace

void Report::add(Status status, char const* name, char const* detail) {
    // When lines_ is full, further lines are missing from the JSON, but the totals still count
    // them.
    if (count_ < static_cast<int>(sizeof lines_ / sizeof lines_[0])) {
        lines_[count_++] = {status, copy_of(name), copy_of(detail)};
    }
}

bool Report::check(bool ok, char const* name, Text const& detail) {
    ++(ok ? passed_ : failed_);
    add(ok ? Status::passed : Status::failed, name, detail.c_str());
    if (ok) {
        printf(detail.empty() ? "PASS  %s\n" : "PASS  %s (%s)\n", name, detail.c_str());
    } else {
        printf(detail.empty() ? "FAIL  %s\n" : "FAIL  %s: %s\n", name, detail.c_str());
    }
    fflush(stdout);
    return ok;
}

// Touches neither counter, so such a line has no effect on what close returns.
void Report::explained(char const* name, Text const& detail) {
    add(Status::explained, name, detail.c_str());
    printf("POW   %s: %s\n", name, detail.c_str());
    fflush(stdout);
}

int Report::close() {
    printf("%ld passed, %ld failed\n", passed_, failed_);
    fflush(stdout);
    // A run in which nothing passed also returns 1, so checking nothing is no success.
    return failed_ == 0 && passed_ > 0 ? 0 : 1;
}

bool Report::write_json(char const* path, char const* const* facts, int fact_count) const {
    FILE* file = fopen(path, "w");
    if (file == nullptr) {
        return false;
    }
    fputs("{\"program\": \"zoz7-check\"", file);
    // facts: key, value pairs.
    for (int i = 0; i + 1 < fact_count; i += 2) {
        fputs(", ", file);
        put_json_string(file, facts[i]);
        fputs(": ", file);
        put_json_string(file, facts[i + 1]);
    }
    fputs(",\n \"checks\": [", file);
    for (int i = 0; i < count_; ++i) {
        Line const& line = lines_[i];
        fputs(i == 0 ? "\n  {\"name\": " : ",\n  {\"name\": ", file);
        put_json_string(file, line.name != nullptr ? line.name : "");
        fputs(", \"status\": ", file);
        put_json_string(file, status_name(line.status));
        fputs(", \"detail\": ", file);
        put_json_string(file, line.detail != nullptr ? line.detail : "");
        fputs(" }", file);
    }
    Text totals;
    totals << "],\n \"passed\": " << passed_ << ", \"failed\": " << failed_ << "}\n";
    fputs(totals.c_str(), file);
    // fclose writes out what is still buffered, so a failure at that point is returned as false.
    return fclose(file) == 0;
}

}  // namespace zoz7::check
