#pragma once
// One JSON type for the whole server: key order is kept, because settings,
// setups and messages are shown and written in the order they were built.
#include <nlohmann/json.hpp>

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
// added, found by walking them (objects are small). The members' keys are
// not const, unlike those of the library's own ordered map: a vector of
// pairs with a const key cannot move them, so every time an object grew it
// deep-copied each member it already held (a lobby copied its settings and
// its whole player list twice over while being built). Here it moves them.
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

  InsertionOrderMap() = default;
  explicit InsertionOrderMap(const IgnoredAllocator&) {}
  template <class It>
  InsertionOrderMap(It first, It last, const IgnoredAllocator& = IgnoredAllocator()) : Container(first, last) {}
  InsertionOrderMap(std::initializer_list<value_type> init, const IgnoredAllocator& = IgnoredAllocator())
      : Container(init) {}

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
  iterator erase(iterator pos) { return Container::erase(pos); }
  iterator erase(iterator first, iterator last) { return Container::erase(first, last); }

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
    return {std::prev(this->end()), true};
  }
  template <class It, class = std::enable_if_t<std::is_convertible_v<
                          typename std::iterator_traits<It>::iterator_category, std::input_iterator_tag>>>
  void insert(It first, It last) {
    for (auto it = first; it != last; ++it) insert(*it);
  }

 private:
  // Keys that are text are measured once and compared by length first: a
  // lookup walks every member before the one it wants, and comparing a
  // string with a C string measures the C string and compares bytes each time.
  template <class K>
  const_iterator locate(const K& key) const {
    if constexpr (std::is_convertible_v<const K&, std::string_view>) {
      const std::string_view wanted(key);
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
    return {std::prev(this->end()), true};
  }
  template <class K>
  size_type erase_key(const K& key) {
    auto it = locate(key);
    if (it == this->end()) return 0;
    Container::erase(it);
    return 1;
  }
};

using Json = nlohmann::basic_json<InsertionOrderMap>;

}  // namespace ploverly
