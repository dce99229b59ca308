// Runs a clean-up function once when a scope is left, unless the guard was dismissed.
#pragma once

#include <functional>
#include <utility>

namespace brevant::core::util {

class scope_guard {
public:
    scope_guard() = default;
    explicit scope_guard(std::function<void()> cleanUp) : cleanUp_(std::move(cleanUp)) {}
    scope_guard(scope_guard&& other) noexcept : cleanUp_(std::move(other.cleanUp_)) {
        other.cleanUp_ = nullptr;
    }
    scope_guard(const scope_guard&) = delete;
    scope_guard& operator=(const scope_guard&) = delete;
    scope_guard& operator=(scope_guard&&) = delete;

    // The guard is emptied before the call, so the function runs once even if it re-enters, and
    // whatever it throws stays inside the destructor.
    ~scope_guard() {
        if (!cleanUp_) return;
        std::function<void()> cleanUp = std::move(cleanUp_);
        cleanUp_ = nullptr;
        try {
            cleanUp();
        } catch (...) {
        }
    }

    void dismiss() noexcept { cleanUp_ = nullptr; }

private:
    std::function<void()> cleanUp_;
};

}  // namespace brevant::core::util
