// The driver registration store as Setup sees it: unixODBC's odbcinst.ini,
// reached only through the ODBC installer library. The interface lets tests
// watch the calls Setup makes; TUnixOdbcInstaller is the real store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace veldor::installer {

class TOdbcInstaller {
public:
    virtual ~TOdbcInstaller() = default;

    // Writes `value` under `key` in `section` of odbcinst.ini, creating both
    // when missing; false when the store cannot be written.
    virtual bool WriteString(const std::string& section, const std::string& key,
                             const std::string& value) = 0;

    // The value of `key` in `section`, or nothing when the key does not exist.
    virtual std::optional<std::string> ReadString(const std::string& section,
                                                  const std::string& key) = 0;

    // Lowers the usage count of driver `name` by one and returns the new
    // count; at zero the registration goes away, with the driver's data
    // sources when `removeDataSources` is set. False when the driver is not
    // registered or the store cannot be changed; InstallerError then says why.
    virtual bool RemoveDriver(const std::string& name, bool removeDataSources,
                              std::uint32_t& usageCount) = 0;

    // Takes `name` out of the "ODBC Drivers" section that earlier installers
    // wrote, and drops that section once it is empty: unixODBC lists every
    // section of odbcinst.ini as a driver, that one included.
    virtual void RemoveFromDriverList(const std::string& name) = 0;

    // The text of the installer library's first error record.
    virtual std::string InstallerError() = 0;
};

class TUnixOdbcInstaller : public TOdbcInstaller {
public:
    bool WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override;
    std::optional<std::string> ReadString(const std::string& section,
                                          const std::string& key) override;
    bool RemoveDriver(const std::string& name, bool removeDataSources,
                      std::uint32_t& usageCount) override;
    void RemoveFromDriverList(const std::string& name) override;
    std::string InstallerError() override;
};

}  // namespace veldor::installer
