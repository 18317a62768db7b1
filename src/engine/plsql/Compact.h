// Small containers for the syntax tree. A long program holds hundreds of
// thousands of nodes, most of whose lists and names are empty: these take one
// pointer each and nothing on the heap while empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::engine::plsql {

// A vector in one pointer: size and capacity live in front of the elements.
// Empty, it points at a shared empty block and holds nothing on the heap.
template <class T>
class SmallVec {
public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  SmallVec() = default;
  // The moved-from vector is left pointing at the shared empty block, so it stays usable and its
  // destructor frees nothing.
  SmallVec(SmallVec&& o) noexcept : p_(std::exchange(o.p_, &kEmpty)) {}
  SmallVec(const SmallVec& o) { copyFrom(o.begin(), o.end()); }
  SmallVec(const std::vector<T>& v) { copyFrom(v.data(), v.data() + v.size()); }  // NOLINT: implicit
  // Elements are moved one by one into a block sized once, so a source of n elements costs one
  // allocation and no doubling.
  SmallVec(std::vector<T>&& v) {                                                  // NOLINT: implicit
    reserve(v.size());
    for (T& x : v) emplace_back(std::move(x));
  }
  SmallVec(std::initializer_list<T> l) { copyFrom(l.begin(), l.end()); }
  // destroy() runs before taking over o's block, so the old elements and block are freed exactly
  // once; the self check keeps a self-move from freeing its own data.
  SmallVec& operator=(SmallVec&& o) noexcept {
    if (this != &o) {
      destroy();
      p_ = std::exchange(o.p_, &kEmpty);
    }
    return *this;
  }
  // Copies into a temporary first and then moves it in: if an element copy throws, this vector is
  // left unchanged.
  SmallVec& operator=(const SmallVec& o) {
    if (this != &o) {
      SmallVec t(o);
      *this = std::move(t);
    }
    return *this;
  }
  SmallVec& operator=(const std::vector<T>& v) { return *this = SmallVec(v); }
  SmallVec& operator=(std::vector<T>&& v) { return *this = SmallVec(std::move(v)); }
  ~SmallVec() { destroy(); }

  std::size_t size() const { return p_->size; }
  std::size_t capacity() const { return p_->cap; }
  bool empty() const { return size() == 0; }
  T* data() { return p_->items(); }
  const T* data() const { return p_->items(); }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }
  T& back() { return data()[size() - 1]; }
  const T& back() const { return data()[size() - 1]; }

  void push_back(T&& v) { emplace_back(std::move(v)); }
  void push_back(const T& v) { emplace_back(v); }
  template <class... A>
  T& emplace_back(A&&... a) {
    // Capacity grows by doubling from 1, so pushing 5 elements onto an empty vector reserves 1, 2,
    // 4 and then 8. A vector on the shared empty block always has size 0 equal to capacity 0, so
    // it takes this branch and gets a block of its own before any write.
    if (size() == capacity()) {
      // the argument may live in this vector: make the element first
      T tmp(std::forward<A>(a)...);
      reserve(capacity() ? capacity() * 2 : 1);
      return place(std::move(tmp));
    }
    return place(std::forward<A>(a)...);
  }
  // Appends v and then swaps it down to its place. With size 3 and an insert at index 1, v lands
  // at index 3 and the swaps at k=3 and k=2 move it to index 1.
  T* insert(T* at, T&& v) {
    // The offset is taken before emplace_back, because a reallocation there makes at dangle.
    std::size_t i = static_cast<std::size_t>(at - begin());
    emplace_back(std::move(v));
    for (std::size_t k = size() - 1; k > i; --k) std::swap(data()[k], data()[k - 1]);
    return data() + i;
  }
  // Shifts each later element one step left by move-assignment, then destroys the moved-from last
  // slot; the returned pointer now holds the element that followed the erased one.
  T* erase(T* at) {
    for (T* q = at; q + 1 < end(); ++q) *q = std::move(q[1]);
    pop_back();
    return at;
  }
  // Needs a non-empty vector: on the shared empty block back() would index before the first
  // element.
  void pop_back() {
    back().~T();
    --p_->size;
  }
  void clear() {
    while (!empty()) pop_back();
  }
  // Capacity is stored in 32 bits, so n is cast down to fit the header. Elements are
  // move-constructed into the new block in order before destroy() frees the old one.
  void reserve(std::size_t n) {
    if (n <= capacity()) return;
    auto* b = static_cast<Block*>(::operator new(sizeof(Block) + n * sizeof(T)));
    b->size = 0;
    b->cap = static_cast<std::uint32_t>(n);
    for (T& x : *this) {
      new (b->items() + b->size) T(std::move(x));
      ++b->size;
    }
    destroy();
    p_ = b;
  }
  // Gives back the room a list grown by doubling does not use.
  void shrink_to_fit() {
    if (p_->size < p_->cap) {
      SmallVec t;
      t.reserve(size());
      // place is safe here without a capacity check, since t was reserved to exactly size().
      for (T& x : *this) t.place(std::move(x));
      *this = std::move(t);
    }
  }

  friend bool operator==(const SmallVec& a, const SmallVec& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }

private:
  // The header sits directly before the elements, and items() points just past it. The
  // static_assert below keeps that first element aligned for T.
  struct Block {
    std::uint32_t size, cap;
    T* items() { return reinterpret_cast<T*>(this + 1); }
  };
  static_assert(alignof(T) <= sizeof(Block));
  // Where every empty vector points: no test for null on the reading paths.
  // Nothing is ever written to it (a first element makes a block of its own).
  static inline Block kEmpty{0, 0};

  template <class... A>
  T& place(A&&... a) {
    T* slot = p_->items() + p_->size;
    new (slot) T(std::forward<A>(a)...);
    ++p_->size;
    return *slot;
  }
  template <class It>
  void copyFrom(It b, It e) {
    reserve(static_cast<std::size_t>(e - b));
    for (; b != e; ++b) place(*b);
  }
  // The shared empty block is never freed or destroyed. Every other block has its live elements
  // destroyed and is then released, and the vector returns to the empty block.
  void destroy() {
    if (p_ == &kEmpty) return;
    for (T& x : *this) x.~T();
    ::operator delete(p_);
    p_ = &kEmpty;
  }
  Block* p_ = &kEmpty;
};

// A string that is mostly empty: one pointer, no heap while empty.
class LazyString {
public:
  // An empty string is always held as a null pointer, never as an allocated empty string. That
  // lets empty() test only the pointer.
  LazyString() = default;
  LazyString(std::string s) { *this = std::move(s); }    // NOLINT: implicit
  LazyString(const char* s) { *this = std::string(s); }  // NOLINT: implicit
  // Copies go through str(), so copying an empty LazyString allocates nothing.
  LazyString(const LazyString& o) { *this = o.str(); }
  LazyString(LazyString&&) noexcept = default;
  LazyString& operator=(const LazyString& o) {
    if (this != &o) *this = o.str();
    return *this;
  }
  LazyString& operator=(LazyString&&) noexcept = default;
  // Assigning "" frees any held string. A non-empty value reuses an existing allocation when there
  // is one, and allocates only on the first non-empty value.
  LazyString& operator=(std::string s) {
    if (s.empty())
      s_.reset();
    else if (s_)
      *s_ = std::move(s);
    else
      s_ = std::make_unique<std::string>(std::move(s));
    return *this;
  }
  LazyString& operator=(const char* s) { return *this = std::string(s); }

  const std::string& str() const {
    // A function-local static, so the reference returned for an empty string stays valid for the
    // life of the program.
    static const std::string kEmpty;
    return s_ ? *s_ : kEmpty;
  }
  operator const std::string&() const { return str(); }  // NOLINT: implicit
  bool empty() const { return !s_; }
  std::size_t size() const { return s_ ? s_->size() : 0; }
  const char* c_str() const { return str().c_str(); }

  friend bool operator==(const LazyString& a, const LazyString& b) { return a.str() == b.str(); }
  friend bool operator==(const LazyString& a, std::string_view b) { return std::string_view(a.str()) == b; }
  friend bool operator==(const LazyString& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const LazyString& a, const char* b) { return a.str() == b; }
  friend std::string operator+(const LazyString& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const std::string& a, const LazyString& b) { return a + b.str(); }
  friend std::string operator+(const LazyString& a, const char* b) { return a.str() + b; }
  friend std::string operator+(const char* a, const LazyString& b) { return a + b.str(); }

private:
  std::unique_ptr<std::string> s_;
};

// A name: inline up to 15 bytes (nearly every identifier), else on the heap.
class Ident {
public:
  Ident() = default;
  Ident(std::string_view s) { assign(s); }    // NOLINT: implicit
  Ident(const std::string& s) { assign(s); }  // NOLINT: implicit
  Ident(const char* s) { assign(s); }         // NOLINT: implicit
  // A copy always gets its own storage. A long name gets a fresh heap buffer, so two Idents never
  // share one.
  Ident(const Ident& o) { assign(o.view()); }
  // Takes over the bytes, heap pointer included, and zeroes the source's tag. The source then
  // reads as an empty inline name and its destructor does not free the buffer it gave away.
  Ident(Ident&& o) noexcept {
    std::memcpy(b_, o.b_, sizeof(b_));
    o.b_[kTag] = 0;
  }
  Ident& operator=(const Ident& o) {
    if (this != &o) {
      Ident t(o);
      swap(t);
    }
    return *this;
  }
  // Moves into a temporary and swaps, so the old value ends in t and is freed when t goes out of
  // scope.
  Ident& operator=(Ident&& o) noexcept {
    Ident t(std::move(o));
    swap(t);
    return *this;
  }
  ~Ident() {
    if (onHeap()) delete[] heapPtr();
  }

  std::string_view view() const {
    // Inline lengths run only from 0 to 14, so an inline tag can never equal kHeap.
    if (!onHeap()) return {b_, static_cast<std::size_t>(b_[kTag])};
    std::uint32_t n;
    std::memcpy(&n, b_ + sizeof(char*), sizeof(n));
    return {heapPtr(), n};
  }
  operator std::string_view() const { return view(); }          // NOLINT: implicit
  operator std::string() const { return std::string(view()); }  // NOLINT: implicit
  std::string str() const { return std::string(view()); }
  // Holds for both layouts, since the heap tag is never zero.
  bool empty() const { return b_[kTag] == 0; }
  std::size_t size() const { return view().size(); }

  friend bool operator==(const Ident& a, const Ident& b) { return a.view() == b.view(); }
  friend bool operator==(const Ident& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const Ident& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const Ident& a, const char* b) { return a.view() == b; }
  friend std::string operator+(const Ident& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const std::string& a, const Ident& b) { return a + b.str(); }
  friend std::string operator+(const Ident& a, const char* b) { return a.str() + b; }
  friend std::string operator+(const char* a, const Ident& b) { return a + b.str(); }

private:
  // bytes 0..14 the name and byte 15 its length; or a heap pointer, the
  // length after it and kHeap in byte 15
  static constexpr std::size_t kTag = 15;
  static constexpr char kHeap = 0x7F;
  bool onHeap() const { return b_[kTag] == kHeap; }
  char* heapPtr() const {
    char* p;
    std::memcpy(&p, b_, sizeof(p));
    return p;
  }
  void assign(std::string_view s) {
    // The cut-off is strict: a name of 14 bytes stays inline, and one of exactly 15 bytes goes to
    // the heap. No terminating zero is stored in either case.
    if (s.size() < kTag) {
      std::memcpy(b_, s.data(), s.size());
      b_[kTag] = static_cast<char>(s.size());
    } else {
      // The heap buffer holds exactly the bytes of the name; its length is kept in b_ beside the
      // pointer.
      char* p = new char[s.size()];
      std::memcpy(p, s.data(), s.size());
      auto n = static_cast<std::uint32_t>(s.size());
      std::memcpy(b_, &p, sizeof(p));
      std::memcpy(b_ + sizeof(p), &n, sizeof(n));
      b_[kTag] = kHeap;
    }
  }
  // A bytewise swap is enough because both layouts are plain bytes: a heap pointer simply changes
  // owner.
  void swap(Ident& o) noexcept {
    char t[sizeof(b_)];
    std::memcpy(t, b_, sizeof(b_));
    std::memcpy(b_, o.b_, sizeof(b_));
    std::memcpy(o.b_, t, sizeof(b_));
  }
  // Zero-initialised, so a default Ident has tag 0 and is an empty inline name. The alignment
  // keeps the stored pointer on an 8-byte boundary.
  alignas(8) char b_[16] = {};
};
// The pointer, its 4-byte length and the tag must all fit in these 16 bytes.
static_assert(sizeof(Ident) == 16);

// An operator as written (+, ||, <=, MOD, **), kept inline.
class OpName {
public:
  OpName() = default;
  OpName(std::string_view s) { *this = s; }  // NOLINT: implicit
  // Keeps at most 4 bytes: "MOD" and "**" fit whole, and anything longer is cut to its first 4
  // bytes.
  OpName& operator=(std::string_view s) {
    n_ = static_cast<std::uint8_t>(s.size() < sizeof(c_) ? s.size() : sizeof(c_));
    std::memcpy(c_, s.data(), n_);
    return *this;
  }
  OpName& operator=(const std::string& s) { return *this = std::string_view(s); }
  OpName& operator=(const char* s) { return *this = std::string_view(s); }
  std::string_view view() const { return {c_, n_}; }
  operator std::string_view() const { return view(); }  // NOLINT: implicit
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  // Reading past the length gives '\0', so a caller can look at s[1] of a one-character operator
  // without checking its size first.
  char operator[](std::size_t i) const { return i < n_ ? c_[i] : '\0'; }
  friend bool operator==(const OpName& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const OpName& a, const char* b) { return a.view() == b; }
  friend std::string operator+(const OpName& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const std::string& a, const OpName& b) { return a + b.str(); }
  friend std::string operator+(const char* a, const OpName& b) { return a + b.str(); }
  friend std::string operator+(const OpName& a, const char* b) { return a.str() + b; }

private:
  char c_[4] = {};
  std::uint8_t n_ = 0;
};

}  // namespace qm::engine::plsql
