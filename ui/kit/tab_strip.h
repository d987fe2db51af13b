// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QList>
#include <QWidget>

class QHBoxLayout;
class QTabBar;

namespace brimbell {

class MessageCatalogue;

// A row of small tabs with an accent underline, and an optional widget at
// its right end (a refresh button). It holds only the tabs; the owner shows
// the page of currentIndex().
class TabStrip : public QWidget {
    Q_OBJECT
public:
    explicit TabStrip(MessageCatalogue& catalogue, QWidget* parent = nullptr);

    // A tab showing text as given (not translated) ...
    int addTab(const QString& text);
    // ... or the catalogue text of key, translated again on language changes.
    int addTabKey(const QString& key);
    void setTabText(int index, const QString& text);
    QString tabText(int index) const;
    int count() const;

    int currentIndex() const;
    void setCurrentIndex(int index);

    // The widget at the right end; the strip takes ownership, replacing any
    // earlier one.
    void setCornerWidget(QWidget* widget);
    QWidget* cornerWidget() const { return corner_; }

    QTabBar* tabBar() const { return bar_; }
    // Centre of tab i in strip coordinates (for clicks and tests).
    QPoint tabCenter(int index) const;

Q_SIGNALS:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();

    MessageCatalogue& catalogue_;
    QTabBar* bar_;
    QHBoxLayout* layout_;
    QWidget* corner_ = nullptr;
    QHash<int, QString> keys_;
};

} // namespace brimbell
