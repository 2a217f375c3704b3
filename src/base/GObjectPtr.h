#pragma once

#include <glib-object.h>

#include <memory>

namespace vistrel {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Owns one strong reference to a GObject of type T.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes ownership of a newly created object. A floating reference (as GTK
// widgets are born with) is sunk first, so that the pointer really owns it
// and a container that adopts the widget later cannot free it under us.
template <typename T>
GObjectPtr<T> AdoptObject(T* object) {
  if (object && g_object_is_floating(object)) g_object_ref_sink(object);
  return GObjectPtr<T>(object);
}

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(void* memory) const { g_free(memory); }
};

// A text GLib allocated, freed with g_free.
using GTextPtr = std::unique_ptr<gchar, GFree>;

// A weak reference to a GObject: it turns empty when the object is finalized,
// so a late callback can tell that the object it wanted is gone. GWeakRef
// must stay at one address, hence the indirection.
template <typename T>
class GWeakPtr {
 public:
  GWeakPtr() : ref_(std::make_unique<GWeakRef>()) { g_weak_ref_init(ref_.get(), nullptr); }
  explicit GWeakPtr(T* object) : GWeakPtr() { reset(object); }
  ~GWeakPtr() {
    if (ref_) g_weak_ref_clear(ref_.get());
  }
  GWeakPtr(GWeakPtr&&) noexcept = default;
  GWeakPtr& operator=(GWeakPtr&& other) noexcept {
    if (this != &other) {
      if (ref_) g_weak_ref_clear(ref_.get());
      ref_ = std::move(other.ref_);
    }
    return *this;
  }

  void reset(T* object = nullptr) { g_weak_ref_set(ref_.get(), object); }
  // A strong reference while the object lives, else empty.
  GObjectPtr<T> lock() const {
    return GObjectPtr<T>(static_cast<T*>(ref_ ? g_weak_ref_get(ref_.get()) : nullptr));
  }

 private:
  std::unique_ptr<GWeakRef> ref_;
};

}  // namespace vistrel
