#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

// A list of pointers kept in the order of `Less`. Entries that compare equal keep the order in which they
// came. The default order is that of the objects' identity (their addresses): a list that only needs to find
// its own objects again fast needs no more.
class TCustomSortedList {
public:
    TCustomSortedList() = default;
    virtual ~TCustomSortedList() = default;
    TCustomSortedList(const TCustomSortedList&) = delete;
    TCustomSortedList& operator=(const TCustomSortedList&) = delete;

    int Count() const noexcept { return static_cast<int>(FItems.size()); }

protected:
    virtual bool Less(const void* left, const void* right) const {
        return std::less<const void*>{}(left, right);
    }

    int AddPointer(void* item) {
        const auto at =
            std::upper_bound(FItems.begin(), FItems.end(), item,
                             [this](const void* left, const void* right) { return Less(left, right); });
        return static_cast<int>(FItems.insert(at, item) - FItems.begin());
    }

    // The position of exactly this object, or -1.
    int IndexOfPointer(const void* item) const {
        auto at = std::lower_bound(FItems.begin(), FItems.end(), item,
                                   [this](const void* left, const void* right) { return Less(left, right); });
        for (; at != FItems.end() && !Less(item, *at); ++at) {
            if (*at == item) {
                return static_cast<int>(at - FItems.begin());
            }
        }
        return -1;
    }

    void* PointerAt(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
    void RemoveAt(int index) { FItems.erase(FItems.begin() + index); }
    void ClearPointers() noexcept { FItems.clear(); }

private:
    std::vector<void*> FItems;
};

// A sorted list of objects of one type. A list that owns its objects frees them when they are removed, when
// it is cleared and when it goes; a list that does not (a working copy of another list) never frees any.
template <typename T> class TSortedObjectList : public TCustomSortedList {
public:
    explicit TSortedObjectList(bool ownsObjects = true) : FOwnsObjects(ownsObjects) {}
    ~TSortedObjectList() override { Clear(); }

    bool OwnsObjects() const noexcept { return FOwnsObjects; }

    // Adds at the object's place in the order and returns that position; an owning list owns it from now on.
    int Add(T* object) { return AddPointer(object); }
    T* Items(int index) const { return static_cast<T*>(PointerAt(index)); }
    int IndexOf(const T* object) const { return IndexOfPointer(object); }

    // Removes the object when the list holds it (and frees it when the list owns its objects).
    void Remove(T* object) {
        const int index = IndexOf(object);
        if (index < 0) {
            return;
        }
        RemoveAt(index);
        if (FOwnsObjects) {
            delete object;
        }
    }

    // Adds every entry of `other`; meant for lists that do not own their objects.
    void AddList(const TSortedObjectList& other) {
        for (int i = 0; i < other.Count(); ++i) {
            Add(other.Items(i));
        }
    }

    void Clear() noexcept {
        if (FOwnsObjects) {
            for (int i = 0; i < Count(); ++i) {
                delete Items(i);
            }
        }
        ClearPointers();
    }

private:
    bool FOwnsObjects;
};

// Distinct integers in ascending order.
class TSortedIntegerList {
public:
    void Add(std::int64_t value) {
        const auto at = std::lower_bound(FValues.begin(), FValues.end(), value);
        if (at == FValues.end() || *at != value) {
            FValues.insert(at, value);
        }
    }
    int Count() const noexcept { return static_cast<int>(FValues.size()); }
    std::int64_t Items(int index) const { return FValues.at(static_cast<std::size_t>(index)); }

    // "1,2,3": the form a value-in-list filter takes.
    std::string CommaText() const {
        std::string text;
        for (const std::int64_t value : FValues) {
            if (!text.empty()) {
                text += ',';
            }
            text += std::to_string(value);
        }
        return text;
    }

private:
    std::vector<std::int64_t> FValues;
};

} // namespace host
