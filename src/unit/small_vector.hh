// A vector with inline storage for the first N elements: compound units hold a
// handful of entries, so most collections never touch the heap.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

namespace quarmel::unit {

// Elements live in inline_ until the first growth and on the heap afterwards; ptr() picks between
// them. The class keeps one rule throughout: heap_ is null exactly when capacity_ is N and the
// elements sit inline.
template <class T, std::size_t N>
class SmallVector {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  SmallVector() noexcept = default;
  SmallVector(const SmallVector& other) { append_copies(other); }
  // take either steals other's heap buffer or moves its inline elements one by one, leaving other
  // empty in both cases.
  SmallVector(SmallVector&& other) noexcept { take(std::move(other)); }
  SmallVector& operator=(const SmallVector& other) {
    if (this != &other) {
      clear();
      append_copies(other);
    }
    return *this;
  }
  SmallVector& operator=(SmallVector&& other) noexcept {
    if (this != &other) {
      // destroy_all frees the heap and resets capacity_ to N, which take relies on when it fills
      // the inline storage from index 0.
      destroy_all();
      take(std::move(other));
    }
    return *this;
  }
  ~SmallVector() { destroy_all(); }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  T* data() noexcept { return ptr(); }
  const T* data() const noexcept { return ptr(); }
  T* begin() noexcept { return ptr(); }
  T* end() noexcept { return ptr() + size_; }
  const T* begin() const noexcept { return ptr(); }
  const T* end() const noexcept { return ptr() + size_; }
  T& operator[](std::size_t i) noexcept { return ptr()[i]; }
  const T& operator[](std::size_t i) const noexcept { return ptr()[i]; }
  T& back() noexcept { return ptr()[size_ - 1]; }

  void reserve(std::size_t n) {
    if (n > capacity_) grow(n);
  }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    // Capacity doubles when full, so with N = 4 the pushes that reach sizes 5 and 9 grow it to 8
    // and then to 16.
    if (size_ == capacity_) grow(capacity_ * 2);
    T* slot = ptr() + size_;
    ::new (static_cast<void*>(slot)) T(std::forward<Args>(args)...);
    ++size_;
    return *slot;
  }
  void push_back(const T& v) { emplace_back(v); }
  void push_back(T&& v) { emplace_back(std::move(v)); }

  // Removes one element and keeps the order of the rest.
  T* erase(T* pos) noexcept {
    T* last = end() - 1;
    for (T* p = pos; p != last; ++p) *p = std::move(*(p + 1));
    last->~T();
    --size_;
    return pos;
  }

  void clear() noexcept {
    for (T& v : *this) v.~T();
    size_ = 0;
  }

 private:
  // std::launder is needed because the objects were created by placement new inside a byte array,
  // so the cast pointer alone may not refer to them.
  T* inline_ptr() noexcept { return std::launder(reinterpret_cast<T*>(inline_)); }
  const T* inline_ptr() const noexcept { return std::launder(reinterpret_cast<const T*>(inline_)); }
  T* ptr() noexcept { return heap_ ? heap_ : inline_ptr(); }
  const T* ptr() const noexcept { return heap_ ? heap_ : inline_ptr(); }

  // n must be at least size_. Elements move into the fresh aligned block and the old heap block is
  // freed; inline storage needs no freeing.
  void grow(std::size_t n) {
    T* fresh = static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
    T* old = ptr();
    for (std::size_t i = 0; i < size_; ++i) {
      ::new (static_cast<void*>(fresh + i)) T(std::move(old[i]));
      old[i].~T();
    }
    free_heap();
    heap_ = fresh;
    capacity_ = n;
  }
  void free_heap() noexcept {
    if (heap_) ::operator delete(heap_, std::align_val_t(alignof(T)));
    heap_ = nullptr;
  }
  void destroy_all() noexcept {
    clear();
    free_heap();
    capacity_ = N;
  }
  void append_copies(const SmallVector& other) {
    reserve(other.size_);
    for (const T& v : other) emplace_back(v);
  }
  // The caller must already be empty and inline, because size_ serves as the insertion index. A
  // heap buffer changes owner without touching its elements.
  void take(SmallVector&& other) noexcept {
    if (other.heap_) {
      heap_ = other.heap_;
      capacity_ = other.capacity_;
      size_ = other.size_;
      other.heap_ = nullptr;
      other.capacity_ = N;
      other.size_ = 0;
      return;
    }
    for (T& v : other) ::new (static_cast<void*>(inline_ptr() + size_++)) T(std::move(v));
    other.clear();
  }

  // Raw bytes aligned for T: no T exists in a slot until emplace_back or take constructs one
  // there.
  alignas(T) unsigned char inline_[N * sizeof(T)];
  T* heap_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = N;
};

}  // namespace quarmel::unit
