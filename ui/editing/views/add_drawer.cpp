// SPDX-License-Identifier: MIT
#include "ui/editing/views/add_drawer.h"

#include "ui/alarms/alarm_record.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/core/ui_layer.h"
#include "ui/editing/editor_kinds.h"
#include "ui/editing/views/alarm_editor.h"
#include "ui/kit/tab_strip.h"

#include <QHideEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brimbell {

AddDrawer::AddDrawer(QWidget* host, const EditorContext& context, const QString& category)
    : Drawer(host, context.layer.catalogue()), context_(context), category_(category) {
    setObjectName(QStringLiteral("addDrawer"));
    setWidthRatio(0.96);
    // The form holds input: neither a click beside it nor Esc throws it away.
    setMaskClosable(false);
    setTitleKey(QStringLiteral("添加闹钟"));
    setBodyScrollable(false);
    bodyLayout()->setContentsMargins(0, 0, 0, 0);
    bodyLayout()->setSpacing(0);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("addDrawerContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(0);
    tabs_ = new TabStrip(context_.layer.catalogue(), content);
    tabs_->setObjectName(QStringLiteral("addDrawerTabs"));
    for (const QString& kind : EditorKinds::names())
        tabs_->addTabKey(EditorKinds::tabLabelKey(kind));
    layout->addWidget(tabs_);
    editorHost_ = new QWidget(content);
    editorHost_->setObjectName(QStringLiteral("addDrawerEditorHost"));
    auto* hostLayout = new QVBoxLayout(editorHost_);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->setSpacing(0);
    layout->addWidget(editorHost_, 1);
    setBody(content);

    connect(tabs_, &TabStrip::currentChanged, this, [this](int index) {
        if (selecting_ || index < 0 || index == tab_)
            return;
        tab_ = index;
        // The input of the tab left behind is dropped with its editor.
        makeEditor();
    });
    connect(this, &Overlay::closed, this, [this] {
        // However the drawer goes, no preview keeps playing.
        context_.sounds.stopAll();
    });
}

AddDrawer::~AddDrawer() = default;

void AddDrawer::showDrawer() {
    open(std::nullopt);
}

void AddDrawer::showDrawer(const QJsonObject& record) {
    open(record);
}

void AddDrawer::open(const std::optional<QJsonObject>& record) {
    record_ = record;
    setTitleKey(record ? QStringLiteral("修改闹钟") : QStringLiteral("添加闹钟"));
    // An edit opens on its own kind (a content that did not decode, or has
    // no known type, on "每天"); an add on the tab shown last.
    if (record)
        tab_ = EditorKinds::tabOf(AlarmRecord::kind(*record));
    selectTab(tab_);
    makeEditor();
    openDrawer();
    // A new alarm starts with its name.
    if (!record && editor_)
        editor_->nameEdit()->setFocus(Qt::OtherFocusReason);
}

void AddDrawer::selectTab(int index) {
    selecting_ = true;
    tabs_->setCurrentIndex(index);
    selecting_ = false;
}

void AddDrawer::makeEditor() {
    dropEditor();
    const QString kind = EditorKinds::names().value(tab_);
    AlarmEditor* editor = AlarmEditor::create(kind, context_, category_, record_, editorHost_);
    if (!editor)
        return;
    editor_ = editor;
    // Enter outside the text boxes saves, as the button does.
    setDefaultButton(editor->saveButton());
    editorHost_->layout()->addWidget(editor);
    editor->show();
    connect(editor, &AlarmEditor::done, this, [this] {
        closeDrawer();
        Q_EMIT saved();
    });
}

void AddDrawer::dropEditor() {
    if (!editor_)
        return;
    AlarmEditor* old = editor_;
    editor_ = nullptr;
    old->hide();
    old->deleteLater();
}

void AddDrawer::hideEvent(QHideEvent* event) {
    Drawer::hideEvent(event);
    // The editors exist only while the drawer is on show: once it has slid
    // out (not when the whole window hides), the form goes.
    if (!isOpen())
        dropEditor();
}

} // namespace brimbell
