// SPDX-License-Identifier: MIT
#pragma once

#include "host/commands/setting_records.h"

#include <QString>
#include <functional>

namespace brimbell {

// The two settings files in the app data directory and the three commands
// on them. Nothing is cached: every read goes to the file.
class SettingsFiles {
public:
    // appDir resolves (and creates) the app data directory on every use.
    explicit SettingsFiles(std::function<QString()> appDir);

    static QString fileName(const QString& section); // empty for unknown sections

    RenderSetting readRender() const;
    MainSetting readMain() const;
    // Replace the whole file through a temporary file and a rename, so a
    // crash or a full disk never leaves half a file.
    bool writeRender(const RenderSetting& s) const;
    bool writeMain(const MainSetting& s) const;

    // The host commands.
    QString readSetting(const QString& name) const;
    void writeSetting(const QString& name, const QString& content) const;
    void saveMainWindowSize(qint32 width, qint32 height) const;

    static constexpr qint32 minWidth = 560;
    static constexpr qint32 minHeight = 360;

private:
    QString pathOf(const QString& section) const;
    bool readText(const QString& section, QString* text) const;
    bool writeBytes(const QString& section, const QByteArray& bytes) const;

    std::function<QString()> appDir_;
};

} // namespace brimbell
