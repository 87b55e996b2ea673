// Paged storage for the records of a scene (header only).
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace scenevu {

// A copy of bytes to be done.
struct CopyRun {
  void* to;
  const void* from;
  std::size_t bytes;
};
inline void run_copies(const std::vector<CopyRun>& runs) {
  for (const CopyRun& r : runs) std::memcpy(r.to, r.from, r.bytes);
}

// An append-only array kept in fixed pages: appending never moves what is
// stored, so a large scene is loaded without reallocation copies and the
// peak memory stays near the size of the data. Pages can be released one by
// one after they were uploaded.
template <class T>
class PagedArray {
 public:
  static constexpr std::size_t kPageItems = 16384;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& push_back() {
    if (size_ % kPageItems == 0) next_page();
    T& item = pages_[size_ / kPageItems][size_ % kPageItems];
    ++size_;
    return item;
  }
  void push_back(const T& value) { push_back() = value; }
  // Makes room for every item of other at the end and lists the copies that
  // fill it (the pages stay where they are, so the copies may run later and
  // on other threads).
  void append_later(const PagedArray& other, std::vector<CopyRun>& runs) {
    for (std::size_t k = 0; k < other.page_count(); ++k) {
      const T* from = other.page(k);
      std::size_t n = other.page_size(k);
      while (n > 0) {
        if (size_ % kPageItems == 0) next_page();
        std::size_t room = kPageItems - size_ % kPageItems, m = n < room ? n : room;
        runs.push_back({pages_[size_ / kPageItems].get() + size_ % kPageItems, from, m * sizeof(T)});
        size_ += m;
        from += m;
        n -= m;
      }
    }
  }
  T& operator[](std::size_t i) { return pages_[i / kPageItems][i % kPageItems]; }
  const T& operator[](std::size_t i) const { return pages_[i / kPageItems][i % kPageItems]; }
  std::size_t page_count() const { return (size_ + kPageItems - 1) / kPageItems; }
  // The items of page k (the last page may be partly filled).
  const T* page(std::size_t k) const { return pages_[k].get(); }
  std::size_t page_size(std::size_t k) const { return k + 1 < page_count() ? kPageItems : size_ - k * kPageItems; }
  // Frees the memory of page k; the size stays, the items must not be read.
  void release_page(std::size_t k) { pages_[k].reset(); }
  void clear() {
    pages_.clear();
    size_ = 0;
  }
  // Empties the array but keeps its pages for the items appended next.
  void reuse() { size_ = 0; }
  std::size_t bytes() const { return size_ * sizeof(T); }

 private:
  // At a page boundary: the page kept from before reuse(), or a new one.
  void next_page() {
    if (size_ / kPageItems == pages_.size()) pages_.push_back(std::make_unique_for_overwrite<T[]>(kPageItems));
  }

  std::vector<std::unique_ptr<T[]>> pages_;
  std::size_t size_ = 0;
};

}  // namespace scenevu
