// SPDX-License-Identifier: MIT
#include "host/commands/settings_files.h"

#include "host/commands/host_log.h"
#include "host/commands/setting_codec.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace brimbell {

namespace {

// Loads and stores two small JSON settings files and answers the commands that read or change them
// by section name. A read goes from path to size-checked bytes to UTF-8 text to the parser, and a
// failure at any of these steps yields a record of default values. A write serializes a whole
// record and replaces the file through QSaveFile.
const QString renderSettingName = QStringLiteral("render-setting");
const QString mainSettingName = QStringLiteral("main-setting");

// Settings files are a few hundred bytes; anything far larger is not ours.
constexpr qint64 maxFileSize = 1 << 20;

} // namespace

SettingsFiles::SettingsFiles(std::function<QString()> appDir) : appDir_(std::move(appDir)) {}

// Names are matched exactly, including case: "main-setting" gives "main-setting.json".
QString SettingsFiles::fileName(const QString& section) {
    if (section == renderSettingName || section == mainSettingName)
        return section + u".json";
    return QString();
}

QString SettingsFiles::pathOf(const QString& section) const {
    const QString dir = appDir_ ? appDir_() : QString();
    const QString name = fileName(section);
    return dir.isEmpty() ? name : QDir(dir).filePath(name);
}

// False covers a file that cannot be opened, is too large or is not valid UTF-8; *text is then
// left as it was.
bool SettingsFiles::readText(const QString& section, QString* text) const {
    QFile file(pathOf(section));
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileSize)
        return false;
    // Asking for one byte over the limit catches a file that grew after the size check: 1048576
    // bytes pass, 1048577 do not.
    const QByteArray bytes = file.read(maxFileSize + 1);
    if (bytes.size() > maxFileSize)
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
    // A short write counts as a failure; cancelling keeps the previous file in place.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

RenderSetting SettingsFiles::readRender() const {
    QString text;
    if (!readText(renderSettingName, &text))
        return RenderSetting{};
    // The parser returns a whole record or none, so the defaults replace all fields together and
    // are not mixed with stored ones.
    return SettingCodec::parseRender(text, nullptr).value_or(RenderSetting{});
}

MainSetting SettingsFiles::readMain() const {
    QString text;
    if (!readText(mainSettingName, &text))
        return MainSetting{};
    return SettingCodec::parseMain(text, nullptr).value_or(MainSetting{});
}

bool SettingsFiles::writeRender(const RenderSetting& s) const {
    return writeBytes(renderSettingName, SettingCodec::fileForm(s));
}

bool SettingsFiles::writeMain(const MainSetting& s) const {
    return writeBytes(mainSettingName, SettingCodec::fileForm(s));
}

QString SettingsFiles::readSetting(const QString& name) const {
    if (name == renderSettingName)
        return SettingCodec::compactForm(readRender());
    if (name == mainSettingName)
        return SettingCodec::compactForm(readMain());
    return QString();
}

// The file is written from the parsed record, not from the given text, so unknown keys and the
// caller's formatting do not reach it. Content that fails to parse leaves the file unchanged.
void SettingsFiles::writeSetting(const QString& name, const QString& content) const {
    if (name == renderSettingName) {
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
    if (name == mainSettingName) {
        if (const std::optional<MainSetting> parsed = SettingCodec::parseMain(content, nullptr))
            writeMain(*parsed);
    }
}

void SettingsFiles::saveMainWindowSize(qint32 width, qint32 height) const {
    // One short side is enough to skip: 560 x 360 is stored, 559 x 900 is not.
    if (width < minWidth || height < minHeight) {
        hostInfo(u"[save_main_window_size] skip invalid size: " % QString::number(width) % u'x' %
                 QString::number(height));
        return;
    }
    // Starting from the stored record means that a field added to MainSetting later would keep its
    // value here.
    MainSetting s = readMain();
    s.width = width;
    s.height = height;
    writeMain(s);
}

} // namespace brimbell
