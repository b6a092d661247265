/*
 * Looks up a text through one atomically shared function pointer; the buffer is emptied first, so
 * a source that writes nothing still yields the English.
 */
#include "base/text.h"

#include <atomic>
#include <cstdio>

static std::atomic<TextSource> text_source;

void set_text_source(TextSource source) { text_source.store(source, std::memory_order_release); }

void load_text(u32 id, const char* english, char* buffer, size_t size) {
    if (!size) return;
    buffer[0] = 0;
    TextSource source = text_source.load(std::memory_order_acquire);
    if (source) source(id, buffer, size);
    if (!buffer[0]) snprintf(buffer, size, "%s", english ? english : "");
}
