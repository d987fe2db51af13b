// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

namespace brimbell {

// The one light look of every window. Widgets that paint themselves take
// their colours from here; everything else is styled by theme.qss.
class Theme {
public:
    static inline const QColor accent{0x2D, 0x8C, 0xF0};
    static inline const QColor accentHover{0x57, 0xA3, 0xF3};
    static inline const QColor accentPressed{0x2B, 0x85, 0xE4};
    static inline const QColor accentSoft{0xE8, 0xF3, 0xFE};
    static inline const QColor text{0x17, 0x23, 0x3D};
    static inline const QColor textSecondary{0x80, 0x86, 0x95};
    static inline const QColor textDisabled{0xC5, 0xC8, 0xCE};
    static inline const QColor border{0xDC, 0xDE, 0xE2};
    static inline const QColor divider{0xE8, 0xEA, 0xEC};
    static inline const QColor background{0xFF, 0xFF, 0xFF};
    static inline const QColor backgroundSoft{0xF5, 0xF7, 0xF9};
    static inline const QColor hover{0xF0, 0xF3, 0xF6};
    static inline const QColor pressed{0xE4, 0xE8, 0xED};
    static inline const QColor success{0x19, 0xBE, 0x6B};
    static inline const QColor warning{0xFF, 0x99, 0x00};
    static inline const QColor error{0xED, 0x40, 0x14};
    static inline const QColor mask{0x17, 0x23, 0x3D, 0x73};

    static constexpr int radius = 4;      // controls
    static constexpr int panelRadius = 8; // dialogs, toasts, pop-overs
    static constexpr int spacing = 8;
    static constexpr int padding = 16;
    static constexpr int fontPixelSize = 13;

    // The CJK face of a language: Taiwan's typography centres "，" "、"
    // "？", the mainland's sets them low left, so zh-TW takes the TC face
    // ("Microsoft JhengHei" on Windows, "Noto Sans CJK TC" elsewhere) and
    // zh-CN the SC one ("Microsoft YaHei", "Noto Sans CJK SC").
    static QString fontFamily(const QString& language);
    // The face of the language on show (see setLanguage).
    static QString fontFamily();
    static QFont font();
    // A font of the given pixel size (and weight) that leaves the family
    // to the program's font, so it follows a language switch. Widgets
    // that need a size of their own take this rather than a copy of font().
    static QFont sizedFont(int pixelSize, QFont::Weight weight = QFont::Normal);
    // Switches the program's font to the face of language ("zh-CN",
    // "zh-TW"); every widget that does not name a family follows at once.
    static void setLanguage(QApplication& app, const QString& language);
    static QString language() { return language_; }
    // The style sheet of the kit (from the kit's resources).
    static QString styleSheet();
    // Font, palette and style sheet for the whole program.
    static void apply(QApplication& app);

private:
    // The program has one font, so the language it is drawn for is one too.
    static inline QString language_ = QStringLiteral("zh-CN");
};

} // namespace brimbell
