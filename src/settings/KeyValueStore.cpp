#include "settings/KeyValueStore.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>

namespace kolmaro {

std::optional<std::string> MemoryKeyValueStore::ReadString(const std::string& keyPath,
                                                           const std::string& name) const {
    const auto key = keys_.find(keyPath);
    if (key == keys_.end())
        return std::nullopt;
    const auto value = key->second.find(name);
    if (value == key->second.end())
        return std::nullopt;
    return value->second;
}

void MemoryKeyValueStore::WriteString(const std::string& keyPath, const std::string& name,
                                      const std::string& value) {
    RefuseUnlessWritable();
    keys_[keyPath][name] = value;
}

void MemoryKeyValueStore::DeleteValue(const std::string& keyPath, const std::string& name) {
    RefuseUnlessWritable();
    const auto key = keys_.find(keyPath);
    if (key != keys_.end())
        key->second.erase(name);
}

std::map<std::string, std::string> MemoryKeyValueStore::Values(const std::string& keyPath) const {
    const auto key = keys_.find(keyPath);
    return key == keys_.end() ? std::map<std::string, std::string>{} : key->second;
}

void MemoryKeyValueStore::RefuseUnlessWritable() const {
    if (!writable_)
        throw EKeyValueStoreError("Cannot write the settings store in memory");
}

namespace {

// QSettings separates groups with "/" only; a "\" would become part of a group's name.
QString SettingsKey(const std::string& keyPath, const std::string& name) {
    QString key = QString::fromStdString(keyPath);
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return key + QLatin1Char('/') + QString::fromStdString(name);
}

// QSettings reports a failed write only through its status after sync().
void Commit(QSettings& settings, const std::string& filePath) {
    settings.sync();
    switch (settings.status()) {
    case QSettings::NoError:
        return;
    case QSettings::AccessError:
        throw EKeyValueStoreError("Cannot write the settings file \"" + filePath + "\"");
    case QSettings::FormatError:
        throw EKeyValueStoreError("The settings file \"" + filePath +
                                  "\" is damaged and was not written");
    }
    throw EKeyValueStoreError("Cannot write the settings file \"" + filePath + "\"");
}

} // namespace

IniKeyValueStore::IniKeyValueStore(std::string filePath) : filePath_(std::move(filePath)) {}

std::string IniKeyValueStore::UserStorePath() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return (dir + QStringLiteral("/Kolmaro/Registry.ini")).toStdString();
}

std::optional<std::string> IniKeyValueStore::ReadString(const std::string& keyPath,
                                                        const std::string& name) const {
    const QSettings settings(QString::fromStdString(filePath_), QSettings::IniFormat);
    const QVariant value = settings.value(SettingsKey(keyPath, name));
    if (!value.isValid())
        return std::nullopt;
    return value.toString().toStdString();
}

void IniKeyValueStore::WriteString(const std::string& keyPath, const std::string& name,
                                   const std::string& value) {
    QSettings settings(QString::fromStdString(filePath_), QSettings::IniFormat);
    settings.setValue(SettingsKey(keyPath, name), QString::fromStdString(value));
    Commit(settings, filePath_);
}

void IniKeyValueStore::DeleteValue(const std::string& keyPath, const std::string& name) {
    QSettings settings(QString::fromStdString(filePath_), QSettings::IniFormat);
    const QString key = SettingsKey(keyPath, name);
    // Removing a missing value would still rewrite the file.
    if (!settings.contains(key))
        return;
    settings.remove(key);
    Commit(settings, filePath_);
}

std::shared_ptr<KeyValueStore> CurrentUserStore() {
    return std::make_shared<IniKeyValueStore>(IniKeyValueStore::UserStorePath());
}

} // namespace kolmaro
