#pragma once
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace kolmaro {

// A store that could not be written; the message names the store.
class EKeyValueStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The current user's settings: string values by name under key paths such as
// "Software\Kolmaro\MRU", with "\" between the keys of a path, as in the registry.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    // The value `name` under `keyPath`, or nothing when the key or the value is missing.
    virtual std::optional<std::string> ReadString(const std::string& keyPath,
                                                  const std::string& name) const = 0;
    // Stores `value` as `name` under `keyPath`, creating the key; throws EKeyValueStoreError when
    // the store cannot be written.
    virtual void WriteString(const std::string& keyPath, const std::string& name,
                             const std::string& value) = 0;
    // Deletes the value `name` under `keyPath`; a missing value is no error. Throws
    // EKeyValueStoreError when the store cannot be written.
    virtual void DeleteValue(const std::string& keyPath, const std::string& name) = 0;
};

// A store in memory, for tests; it can be made to refuse writes like a store on a read-only disk.
class MemoryKeyValueStore final : public KeyValueStore {
public:
    std::optional<std::string> ReadString(const std::string& keyPath,
                                          const std::string& name) const override;
    void WriteString(const std::string& keyPath, const std::string& name,
                     const std::string& value) override;
    void DeleteValue(const std::string& keyPath, const std::string& name) override;

    // While not writable, every write and delete throws EKeyValueStoreError and changes nothing.
    void SetWritable(bool writable) { writable_ = writable; }
    // All values under `keyPath`, by name.
    std::map<std::string, std::string> Values(const std::string& keyPath) const;

private:
    void RefuseUnlessWritable() const;

    std::map<std::string, std::map<std::string, std::string>> keys_;
    bool writable_ = true;
};

// A store kept in an INI file through QSettings: the keys of a path become the file's nested
// groups, every value is written as text. Each call reads or writes the file itself, so values
// are on disk when a write returns and another instance of the program sees them.
class IniKeyValueStore final : public KeyValueStore {
public:
    explicit IniKeyValueStore(std::string filePath);

    // Kolmaro/Registry.ini in the user's configuration directory ($XDG_CONFIG_HOME, or
    // ~/.config when that is not set).
    static std::string UserStorePath();

    const std::string& FilePath() const { return filePath_; }

    std::optional<std::string> ReadString(const std::string& keyPath,
                                          const std::string& name) const override;
    void WriteString(const std::string& keyPath, const std::string& name,
                     const std::string& value) override;
    void DeleteValue(const std::string& keyPath, const std::string& name) override;

private:
    std::string filePath_;
};

// The current user's store: an IniKeyValueStore at UserStorePath(), resolved now.
std::shared_ptr<KeyValueStore> CurrentUserStore();

} // namespace kolmaro
