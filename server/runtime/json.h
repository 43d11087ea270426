#pragma once
// One JSON type for the whole server: key order is kept, because settings,
// setups and messages are shown and written in the order they were built.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ploverly {

// The storage behind every JSON object: its members in the order they were
// added. The members' keys are not const, unlike those of the library's own
// ordered map: a vector of pairs with a const key cannot move them, so every
// time an object grew it deep-copied each member it already held (a lobby
// copied its settings and its whole player list twice over while being
// built). Here it moves them.
//
// Small objects (nearly all of them) are searched by walking their members.
// Once an object has INDEX_FROM members it also keeps a hash index of its
// keys, so that adding or finding a member costs the same at 100,000 members
// as at 10: without it, reading an object of n keys took time in n squared,
// and one message of 120,000 keys held the loop for ten seconds.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class IgnoredAllocator = std::allocator<std::pair<const Key, T>>>
struct InsertionOrderMap : std::vector<std::pair<Key, T>> {
  using Container = std::vector<std::pair<Key, T>>;
  using key_type = Key;
  using mapped_type = T;
  using iterator = typename Container::iterator;
  using const_iterator = typename Container::const_iterator;
  using size_type = typename Container::size_type;
  using value_type = typename Container::value_type;
  using key_compare = std::equal_to<>;
  template <class K>
  using if_key = nlohmann::detail::enable_if_t<
      nlohmann::detail::is_usable_as_key_type<key_compare, key_type, K>::value, int>;

  /// Members from which an object keeps an index of its keys.
  static constexpr size_type INDEX_FROM = 24;

  InsertionOrderMap() = default;
  explicit InsertionOrderMap(const IgnoredAllocator&) {}
  template <class It>
  InsertionOrderMap(It first, It last, const IgnoredAllocator& = IgnoredAllocator()) : Container(first, last) {
    reindex();
  }
  InsertionOrderMap(std::initializer_list<value_type> init, const IgnoredAllocator& = IgnoredAllocator())
      : Container(init) {
    reindex();
  }
  InsertionOrderMap(const InsertionOrderMap& other)
      : Container(other), index_(other.index_ ? std::make_unique<Index>(*other.index_) : nullptr) {}
  InsertionOrderMap(InsertionOrderMap&&) noexcept = default;
  InsertionOrderMap& operator=(const InsertionOrderMap& other) {
    if (this != &other) {
      Container::operator=(other);
      index_ = other.index_ ? std::make_unique<Index>(*other.index_) : nullptr;
    }
    return *this;
  }
  InsertionOrderMap& operator=(InsertionOrderMap&&) noexcept = default;

  std::pair<iterator, bool> emplace(const key_type& key, T&& t) { return emplace_impl(key, std::move(t)); }
  template <class K, if_key<K> = 0>
  std::pair<iterator, bool> emplace(K&& key, T&& t) {
    return emplace_impl(std::forward<K>(key), std::move(t));
  }

  T& operator[](const key_type& key) { return emplace(key, T{}).first->second; }
  template <class K, if_key<K> = 0>
  T& operator[](K&& key) {
    return emplace(std::forward<K>(key), T{}).first->second;
  }
  const T& operator[](const key_type& key) const { return at(key); }
  template <class K, if_key<K> = 0>
  const T& operator[](K&& key) const {
    return at(key);
  }

  T& at(const key_type& key) { return found(locate(key)); }
  template <class K, if_key<K> = 0>
  T& at(K&& key) {
    return found(locate(key));
  }
  const T& at(const key_type& key) const { return found(locate(key)); }
  template <class K, if_key<K> = 0>
  const T& at(K&& key) const {
    return found(locate(key));
  }

  size_type erase(const key_type& key) { return erase_key(key); }
  template <class K, if_key<K> = 0>
  size_type erase(K&& key) {
    return erase_key(key);
  }
  // Erasing moves every later member down a place, which costs as much as
  // indexing the keys afresh.
  iterator erase(iterator pos) {
    const auto at = pos - this->begin();
    Container::erase(pos);
    reindex();
    return this->begin() + at;
  }
  iterator erase(iterator first, iterator last) {
    const auto at = first - this->begin();
    Container::erase(first, last);
    reindex();
    return this->begin() + at;
  }
  void clear() noexcept {
    Container::clear();
    index_.reset();
  }

  size_type count(const key_type& key) const { return locate(key) == this->end() ? 0 : 1; }
  template <class K, if_key<K> = 0>
  size_type count(K&& key) const {
    return locate(key) == this->end() ? 0 : 1;
  }

  iterator find(const key_type& key) { return locate(key); }
  template <class K, if_key<K> = 0>
  iterator find(K&& key) {
    return locate(key);
  }
  const_iterator find(const key_type& key) const { return locate(key); }

  std::pair<iterator, bool> insert(value_type&& value) { return emplace(value.first, std::move(value.second)); }
  std::pair<iterator, bool> insert(const value_type& value) {
    if (auto it = locate(value.first); it != this->end()) return {it, false};
    Container::push_back(value);
    indexed_last();
    return {std::prev(this->end()), true};
  }
  template <class It, class = std::enable_if_t<std::is_convertible_v<
                          typename std::iterator_traits<It>::iterator_category, std::input_iterator_tag>>>
  void insert(It first, It last) {
    for (auto it = first; it != last; ++it) insert(*it);
  }

 private:
  // Members are added only through the functions above, which keep the index.
  using Container::emplace_back;
  using Container::pop_back;
  using Container::push_back;

  static constexpr bool TEXT_KEYS = std::is_convertible_v<const Key&, std::string_view>;

  // Open addressing over the members' positions: a slot holds a position
  // plus one, 0 when empty; there are always at least twice as many slots
  // as members, so a probe soon meets an empty one.
  struct Index {
    std::vector<std::uint32_t> slots;
    size_type members = 0;  // how many of the first members are in the slots
  };

  static std::size_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }
  std::string_view key_at(size_type pos) const { return std::string_view(Container::operator[](pos).first); }

  void place(Index& index, size_type pos) const {
    const std::size_t mask = index.slots.size() - 1;
    for (std::size_t s = hash_of(key_at(pos)) & mask;; s = (s + 1) & mask) {
      if (index.slots[s] == 0) {
        index.slots[s] = static_cast<std::uint32_t>(pos + 1);
        return;
      }
    }
  }

  // Indexes every member afresh (small objects go without). When a key is
  // there twice (members given as a list), its first place is the one found.
  void reindex() {
    if constexpr (TEXT_KEYS) {
      if (this->size() < INDEX_FROM) {
        index_.reset();
        return;
      }
      auto index = std::make_unique<Index>();
      std::size_t slots = 64;
      while (slots < 2 * this->size()) slots *= 2;
      index->slots.assign(slots, 0);
      const std::size_t mask = slots - 1;
      for (size_type pos = 0; pos < this->size(); ++pos) {
        const std::string_view key = key_at(pos);
        bool seen = false;
        std::size_t s = hash_of(key) & mask;
        for (; index->slots[s] != 0; s = (s + 1) & mask)
          if (key_at(index->slots[s] - 1) == key) {
            seen = true;
            break;
          }
        if (!seen) index->slots[s] = static_cast<std::uint32_t>(pos + 1);
      }
      index->members = this->size();
      index_ = std::move(index);
    }
  }

  // The member just added at the end goes into the index.
  void indexed_last() {
    if constexpr (TEXT_KEYS) {
      if (!index_ || index_->members + 1 != this->size() || 2 * this->size() > index_->slots.size()) {
        reindex();
        return;
      }
      place(*index_, this->size() - 1);
      index_->members = this->size();
    }
  }

  // Keys that are text are measured once and compared by length first: a
  // walk passes every member before the one it wants, and comparing a
  // string with a C string measures the C string and compares bytes each time.
  template <class K>
  const_iterator locate(const K& key) const {
    if constexpr (TEXT_KEYS && std::is_convertible_v<const K&, std::string_view>) {
      const std::string_view wanted(key);
      // An index that does not cover every member (the storage was changed
      // past it) is not trusted: the walk below is always right.
      if (index_ && index_->members == this->size()) {
        const std::size_t mask = index_->slots.size() - 1;
        for (std::size_t s = hash_of(wanted) & mask; index_->slots[s] != 0; s = (s + 1) & mask) {
          const auto it = this->begin() + (index_->slots[s] - 1);
          if (std::string_view(it->first) == wanted) return it;
        }
        return this->end();
      }
      for (auto it = this->begin(); it != this->end(); ++it)
        if (it->first.size() == wanted.size() && std::string_view(it->first) == wanted) return it;
    } else {
      for (auto it = this->begin(); it != this->end(); ++it)
        if (key_compare{}(it->first, key)) return it;
    }
    return this->end();
  }
  template <class K>
  iterator locate(const K& key) {
    return this->begin() + (std::as_const(*this).locate(key) - this->cbegin());
  }
  template <class It>
  auto& found(It it) const {
    if (it == this->end()) throw std::out_of_range("key not found");
    return it->second;
  }
  template <class K>
  std::pair<iterator, bool> emplace_impl(K&& key, T&& t) {
    if (auto it = locate(key); it != this->end()) return {it, false};
    Container::emplace_back(std::forward<K>(key), std::move(t));
    indexed_last();
    return {std::prev(this->end()), true};
  }
  template <class K>
  size_type erase_key(const K& key) {
    auto it = locate(key);
    if (it == this->end()) return 0;
    erase(it);
    return 1;
  }

  std::unique_ptr<Index> index_;
};

using Json = nlohmann::basic_json<InsertionOrderMap>;

}  // namespace ploverly
