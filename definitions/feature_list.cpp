#include "feature_list.h"

#include <algorithm>

namespace Korvalith {

FeatureId MstEnableIdleWriteId{1, 1};

void FeatureList::Impl::Register(const std::string& name) {
    const FeatureEntry entry{MstEnableIdleWriteId.IdA, MstEnableIdleWriteId.IdB, name, false};
    Entries.push_back(entry);
    ApplyPendingStates();
}

void FeatureList::Impl::ApplyPendingStates() {
    auto kept = Pending.begin();
    for (auto state = Pending.begin(); state != Pending.end(); ++state) {
        auto match = std::find_if(Entries.begin(), Entries.end(), [&](const FeatureEntry& entry) {
            return entry.IdA == state->IdA && entry.IdB == state->IdB;
        });
        if (match != Entries.end()) {
            match->Enabled = state->Enabled;
        } else {
            *kept++ = *state;
        }
    }
    Pending.erase(kept, Pending.end());
}

FeatureList& FeatureList::Instance() {
    // A failure while building leaves the instance unbuilt, so a later call tries again; the
    // shared pointer releases the Impl if its own bookkeeping cannot be allocated.
    static FeatureList instance{std::shared_ptr<Impl>(new Impl)};
    return instance;
}

void FeatureList::Register(const std::string& name) { impl_->Register(name); }

void RegisterMstFeatures() { FeatureList::Instance().Register("MST Enable Idle Write"); }

}  // namespace Korvalith
