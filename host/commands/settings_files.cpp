// SPDX-License-Identifier: MIT
#include "host/commands/settings_files.h"

#include "host/commands/host_log.h"
#include "host/commands/setting_codec.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace brimbell {

namespace {

const QString kRender = QStringLiteral("render-setting");
const QString kMain = QStringLiteral("main-setting");

// Settings files are a few hundred bytes; anything far larger is not ours.
constexpr qint64 kMaxFileSize = 1 << 20;

} // namespace

SettingsFiles::SettingsFiles(std::function<QString()> appDir) : appDir_(std::move(appDir)) {}

QString SettingsFiles::fileName(const QString& section) {
    if (section == kRender || section == kMain)
        return section + u".json";
    return QString();
}

QString SettingsFiles::pathOf(const QString& section) const {
    const QString dir = appDir_ ? appDir_() : QString();
    const QString name = fileName(section);
    return dir.isEmpty() ? name : QDir(dir).filePath(name);
}

bool SettingsFiles::readText(const QString& section, QString* text) const {
    QFile file(pathOf(section));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return false;
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize)
        return false;
    const std::optional<QString> decoded = SettingCodec::decodeUtf8(bytes);
    if (!decoded)
        return false;
    *text = *decoded;
    return true;
}

bool SettingsFiles::writeBytes(const QString& section, const QByteArray& bytes) const {
    QSaveFile file(pathOf(section));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

RenderSetting SettingsFiles::readRender() const {
    QString text;
    if (!readText(kRender, &text))
        return RenderSetting{};
    return SettingCodec::parseRender(text, nullptr).value_or(RenderSetting{});
}

MainSetting SettingsFiles::readMain() const {
    QString text;
    if (!readText(kMain, &text))
        return MainSetting{};
    return SettingCodec::parseMain(text, nullptr).value_or(MainSetting{});
}

bool SettingsFiles::writeRender(const RenderSetting& s) const {
    return writeBytes(kRender, SettingCodec::fileForm(s));
}

bool SettingsFiles::writeMain(const MainSetting& s) const {
    return writeBytes(kMain, SettingCodec::fileForm(s));
}

QString SettingsFiles::readSetting(const QString& name) const {
    if (name == kRender)
        return SettingCodec::compactForm(readRender());
    if (name == kMain)
        return SettingCodec::compactForm(readMain());
    return QString();
}

void SettingsFiles::writeSetting(const QString& name, const QString& content) const {
    if (name == kRender) {
        hostInfo(u"[write_setting] content: " % content);
        QString error;
        const std::optional<RenderSetting> parsed = SettingCodec::parseRender(content, &error);
        if (!parsed) {
            hostInfo(u"[write_setting] deserialize FAILED: " % error);
            return;
        }
        hostInfo(u"[write_setting] deserialized OK: " % SettingCodec::debugForm(*parsed));
        writeRender(*parsed);
        return;
    }
    if (name == kMain) {
        if (const std::optional<MainSetting> parsed = SettingCodec::parseMain(content, nullptr))
            writeMain(*parsed);
    }
}

void SettingsFiles::saveMainWindowSize(qint32 width, qint32 height) const {
    if (width < kMinWidth || height < kMinHeight) {
        hostInfo(u"[save_main_window_size] skip invalid size: " % QString::number(width) % u'x' %
                 QString::number(height));
        return;
    }
    MainSetting s = readMain();
    s.width = width;
    s.height = height;
    writeMain(s);
}

} // namespace brimbell
