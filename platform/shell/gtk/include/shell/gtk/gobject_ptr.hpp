// Owning pointers for GObject and GLib values, so that every reference the
// backend takes is dropped on every path out of a function.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace shell::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const noexcept {
        if (object) g_object_unref(object);
    }
};

// Holds one strong reference to a GObject of type T.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" result).
template <class T>
GObjectPtr<T> adopt(T* object) {
    return GObjectPtr<T>(object);
}

// Adds a reference of its own to an object that someone else owns.
template <class T>
GObjectPtr<T> retain(T* object) {
    if (object) g_object_ref(object);
    return GObjectPtr<T>(object);
}

struct GFreeDeleter {
    void operator()(gpointer memory) const noexcept { g_free(memory); }
};

// A string that GLib allocated and that we must g_free.
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* error) const noexcept {
        if (error) g_error_free(error);
    }
};

using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const noexcept {
        if (bytes) g_bytes_unref(bytes);
    }
};

using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

inline GBytesPtr adopt_bytes(GBytes* bytes) { return GBytesPtr(bytes); }

}  // namespace shell::gtk
