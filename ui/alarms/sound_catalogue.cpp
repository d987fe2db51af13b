// SPDX-License-Identifier: MIT
#include "ui/alarms/sound_catalogue.h"

#include "ui/alarms/ring.h"

#include <cmath>

namespace brimbell {

namespace {

// Holds a fixed table of sounds and turns it into Ring objects, which are then found, played and
// stopped by id. init() must run first: until then the list is empty, so lookups find nothing and
// play() does nothing. Ids arrive as JSON values; looseId() brings them to a whole number, ring()
// searches the list for it, and play() and stop() act on what ring() returns.
struct Entry {
    int id;
    QString nameKey;
    QString category;
    QString stem;
};

// The category texts are spelled as in categories(); changed in one place only, a group and its
// sounds would no longer match.
QList<Entry> entries() {
    const QString music = QStringLiteral("纯音乐");
    const QString nature = QStringLiteral("大自然");
    const QString animals = QStringLiteral("动物");
    return {
        {1, QStringLiteral("海鸥"), music, QStringLiteral("haiou")},
        {2, QStringLiteral("send me a letter"), music, QStringLiteral("send_me_a_letter")},
        {3, QStringLiteral("a fool"), music, QStringLiteral("a_fool")},
        {4, QStringLiteral("遇见"), music, QStringLiteral("yujian")},
        {5, QStringLiteral("秋虫"), nature, QStringLiteral("autumn_insects2")},
        {6, QStringLiteral("小溪"), nature, QStringLiteral("brook1")},
        {7, QStringLiteral("夏日山岗"), nature, QStringLiteral("summer_hill1")},
        {8, QStringLiteral("猫叫"), animals, QStringLiteral("cat1a")},
        {9, QStringLiteral("雏鸡"), animals, QStringLiteral("chicks")},
        {10, QStringLiteral("牛叫"), animals, QStringLiteral("cow1")},
        {11, QStringLiteral("狗叫"), animals, QStringLiteral("dog1a")},
        {12, QStringLiteral("青蛙"), animals, QStringLiteral("frog")},
        {13, QStringLiteral("大白鹭"), animals, QStringLiteral("heron2")},
        {14, QStringLiteral("小䴙䴘"), animals, QStringLiteral("little_grebe1")},
        {15, QStringLiteral("燕子"), animals, QStringLiteral("swallows")},
        {16, QStringLiteral("黄莺"), animals, QStringLiteral("warbler1")},
    };
}

} // namespace

SoundCatalogue::SoundCatalogue(QObject* parent, SoundModule* module) : QObject(parent), module_(module) {}

SoundCatalogue::~SoundCatalogue() = default;

void SoundCatalogue::init() {
    if (inited_)
        return;
    inited_ = true;
    for (const Entry& e : entries())
        rings_.append(new Ring(e.id, e.nameKey, resourceFor(e.stem), e.category, this, module_));
}

// The number 12 and the texts "12", " 12 " and "1.2e1" all give 12; a bool, null, list or object
// gives nothing.
std::optional<int> SoundCatalogue::looseId(const QJsonValue& id) {
    double value = 0.0;
    if (id.isDouble()) {
        value = id.toDouble();
    } else if (id.isString()) {
        // Text compares by its number, as "12" equals 12; blank text is no id.
        const QString text = id.toString().trimmed();
        if (text.isEmpty())
            return std::nullopt;
        bool ok = false;
        value = text.toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Text such as "inf" parses as a number, so it is turned away here, as is 3.5, which differs
    // from its floor 3. The bound of 1e9 lies below the largest 32-bit int, 2147483647, so the
    // cast cannot overflow.
    if (!std::isfinite(value) || value != std::floor(value) || std::fabs(value) > 1e9)
        return std::nullopt;
    return static_cast<int>(value);
}

Ring* SoundCatalogue::ring(const QJsonValue& id) const {
    const std::optional<int> wanted = looseId(id);
    if (!wanted)
        return nullptr;
    for (Ring* r : rings_)
        if (r->id() == *wanted)
            return r;
    return nullptr;
}

void SoundCatalogue::play(const QJsonValue& id, bool stopOthers) {
    // Looked up before the stopping so the loop can pass over it. For an unknown id such as 17
    // target is null and no ring equals it: with stopOthers all rings stop and none starts.
    Ring* target = ring(id);
    // The target itself is not paused on the way: a second play of the
    // sound already playing goes on without a hiccup.
    if (stopOthers)
        for (Ring* r : std::as_const(rings_))
            if (r != target)
                r->stop();
    if (target)
        target->play();
}

void SoundCatalogue::stop(const QJsonValue& id) {
    if (Ring* r = ring(id))
        r->stop();
}

void SoundCatalogue::stopAll() {
    for (Ring* r : rings_)
        r->stop();
}

QStringList SoundCatalogue::categories() {
    return {QStringLiteral("纯音乐"), QStringLiteral("大自然"), QStringLiteral("动物")};
}

QString SoundCatalogue::resourceFor(const QString& stem) {
    return QStringLiteral("qrc:/sounds/") + stem + QStringLiteral(".mp3");
}

} // namespace brimbell
