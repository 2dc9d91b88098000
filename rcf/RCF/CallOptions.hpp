#pragma once

#include <functional>

namespace RCF {

enum RemoteCallSemantics { Oneway, Twoway };

// Options of one call. The default: synchronous, no semantics of its own (the
// client stub's apply), no completion callback.
class CallOptions {
public:
    CallOptions() = default;
    explicit CallOptions(RemoteCallSemantics semantics) : mSemanticsSpecified(true), mSemantics(semantics) {}

    bool isAsync() const { return mAsync; }
    bool hasSemantics() const { return mSemanticsSpecified; }
    RemoteCallSemantics getSemantics() const { return mSemantics; }
    const std::function<void()>& getCallback() const { return mCallback; }

private:
    bool mAsync = false;
    bool mSemanticsSpecified = false;
    RemoteCallSemantics mSemantics = Twoway;
    std::function<void()> mCallback;
};

}  // namespace RCF
