// A sliding history: the newest `history` elements always sit contiguously just before the
// slot being written, and the tail is moved to the front only once every `window` writes.
// What the elements mean is the user's concern (filters and predictors).
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

namespace ape {

template <typename T>
class HistoryWindow {
public:
    // Allocates window + history elements; valid() is false when that failed.
    HistoryWindow(std::int32_t history, std::int32_t window)
        : m_history(history > 0 ? history : 0), m_window(window > 0 ? window : 1) {
        m_storage = new (std::nothrow) T[static_cast<std::size_t>(m_history + m_window)];
        reset();  // so that even a use before the first reset reads defined values
    }
    ~HistoryWindow() { delete[] m_storage; }
    HistoryWindow(const HistoryWindow&) = delete;
    HistoryWindow& operator=(const HistoryWindow&) = delete;

    bool valid() const { return m_storage != nullptr; }

    // Elements 0..history become 0 (the history and the first slot to write).
    void reset() {
        if (m_storage != nullptr)
            std::memset(m_storage, 0, sizeof(T) * static_cast<std::size_t>(m_history + 1));
        m_current = m_history;
    }

    // The slot being written; slot()[-k] is the k-th most recent element (k = 1..history).
    T* slot() { return m_storage + m_current; }
    const T* slot() const { return m_storage + m_current; }
    // The oldest of the `history` most recent elements; the newest is at oldest()[history-1].
    const T* oldest() const { return m_storage + (m_current - m_history); }

    // The written slot becomes history. When the storage is used up, the last `history`
    // elements move to the front, so they stay at the same positions relative to slot().
    void advance() {
        if (++m_current == m_history + m_window) {
            std::memmove(m_storage, m_storage + m_window,
                         sizeof(T) * static_cast<std::size_t>(m_history));
            m_current = m_history;
        }
    }

    // Writes left before the next move to the front (1 .. window).
    std::int32_t room() const { return m_history + m_window - m_current; }
    // advance() `count` times, for 1 <= count <= room(): the slots slot()[0 .. count-1]
    // become history.
    void advanceBy(std::int32_t count) {
        m_current += count - 1;
        advance();
    }

    std::int32_t history() const { return m_history; }
    std::int32_t window() const { return m_window; }
    // Index of the slot being written (history .. history + window - 1).
    std::int32_t current() const { return m_current; }

private:
    T* m_storage = nullptr;
    std::int32_t m_history;
    std::int32_t m_window;
    std::int32_t m_current = 0;
};

}  // namespace ape
