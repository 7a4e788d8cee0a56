#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <QtGlobal>

// The stored row starts of a wrap: one value a row, in four bytes while every value fits
// them and in eight once one does not. A text of random bytes breaks into a row every
// dozen characters or so, where eight bytes a row come to a third of the text's own size.
// The owner says how large a value may grow before it stores one (Fit); the values then
// read back as they were stored, whichever width holds them.
class RowStarts {
public:
    // Values up to this fit four bytes.
    static constexpr quint64 kNarrowMost = std::numeric_limits<quint32>::max();

    // Stores values past most in eight bytes, from the next clear or Fit that meets one:
    // a lower bound than four bytes allow takes the wide storage through texts of any size.
    void SetNarrowMost(quint64 most) { narrowMost_ = std::min(most, kNarrowMost); }

    std::size_t size() const { return wide_ ? wideValues_.size() : narrowValues_.size(); }

    quint64 operator[](std::size_t index) const
    {
        return wide_ ? wideValues_[index] : quint64(narrowValues_[index]);
    }
    void Set(std::size_t index, quint64 value)
    {
        if (wide_)
            wideValues_[index] = value;
        else
            narrowValues_[index] = quint32(value);
    }
    void push_back(quint64 value)
    {
        if (wide_)
            wideValues_.push_back(value);
        else
            narrowValues_.push_back(quint32(value));
    }
    void resize(std::size_t size)
    {
        if (wide_)
            wideValues_.resize(size);
        else
            narrowValues_.resize(size);
    }
    // Forgets every value, and their room; values up to most will be stored next.
    void clear(quint64 most)
    {
        narrowValues_ = {};
        wideValues_ = {};
        wide_ = most > narrowMost_;
    }
    // Makes room for values up to most, widening what is stored when they need it.
    void Fit(quint64 most)
    {
        if (wide_ || most <= narrowMost_)
            return;
        wideValues_.assign(narrowValues_.begin(), narrowValues_.end());
        narrowValues_ = {};
        wide_ = true;
    }
    bool Wide() const { return wide_; }
    // Grows to size, the values in [from, old size) moved to its end.
    void GrowMovingEnd(std::size_t size, std::size_t from)
    {
        if (wide_)
            Grow(wideValues_, size, from);
        else
            Grow(narrowValues_, size, from);
    }

private:
    template <typename Values>
    static void Grow(Values& values, std::size_t size, std::size_t from)
    {
        const std::size_t old = values.size();
        values.resize(size);
        std::move_backward(values.begin() + std::ptrdiff_t(from), values.begin() + std::ptrdiff_t(old), values.end());
    }

    std::vector<quint32> narrowValues_;
    std::vector<quint64> wideValues_;
    bool wide_ = false;
    quint64 narrowMost_ = kNarrowMost;
};
