// The layer's one holder of the Firebird client's reference-counted
// interfaces. It names no client type itself, so the layer's headers can
// hold interfaces the rest of the program never sees.
#pragma once

#include <utility>

namespace firebird::fb {

// Holds one reference to a client interface (attachment, transaction,
// statement, cursor, metadata): every interface the layer gets is released
// here and nowhere else. The calls that end an interface (detach, commit,
// rollback, free, close) release it themselves when they succeed: ended()
// then forgets it, and endedBy() does so after a call whatever its outcome.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* pointer) : pointer_(pointer) {}
    ~Ref() { reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept
    {
        if (this != &other) {
            reset();
            pointer_ = std::exchange(other.pointer_, nullptr);
        }
        return *this;
    }

    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    // Drops the reference held and takes `pointer` in its place.
    void reset(T* pointer = nullptr)
    {
        if (pointer_)
            pointer_->release();
        pointer_ = pointer;
    }
    // The interface ended itself by a call that succeeded.
    void ended() { pointer_ = nullptr; }
    template <class S>
    void endedBy(const S& status)
    {
        if (status.failed())
            reset();
        else
            ended();
    }

private:
    T* pointer_ = nullptr;
};

}  // namespace firebird::fb
