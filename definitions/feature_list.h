#pragma once
// Process-wide registry of named features. A feature is identified by an id pair and carries an
// on/off flag; states may wait in a pending list until a feature with their id pair registers.
// One start-up step registers the program's only feature, "MST Enable Idle Write" (1, 1).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Korvalith {

struct FeatureId {
    std::int32_t IdA;
    std::int32_t IdB;
};

// Id pair under which Register files a feature; read at each call, never written.
extern FeatureId MstEnableIdleWriteId;

struct FeatureEntry {
    std::int32_t IdA;
    std::int32_t IdB;
    std::string Name;
    bool Enabled;
};

struct PendingFeatureState {
    std::int32_t IdA;
    std::int32_t IdB;
    bool Enabled;
};

class FeatureList {
public:
    struct Impl {
        std::vector<FeatureEntry> Entries;        // in registration order
        std::vector<PendingFeatureState> Pending;  // in the order added

        // Appends {MstEnableIdleWriteId, name, off}, then applies pending states. On allocation
        // failure Entries keeps exactly what it had.
        void Register(const std::string& name);
        // Applies and removes every pending state whose id pair matches a registered entry (the
        // earliest such entry); the others stay, in their order.
        void ApplyPendingStates();
    };

    // The one registry; built on first call, released at exit.
    static FeatureList& Instance();

    void Register(const std::string& name);

    // Read access to the registry's lists.
    const Impl& Contents() const { return *impl_; }

private:
    explicit FeatureList(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

    std::shared_ptr<Impl> impl_;
};

// Start-up step: registers "MST Enable Idle Write".
void RegisterMstFeatures();

}  // namespace Korvalith
