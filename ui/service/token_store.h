// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

namespace brimbell {

class Clock;
class LocalStorage;

// The access token of the Alarm service, kept at rest in the platform's
// credential store (the Secret Service on Linux, the Credential Manager on
// Windows) and in memory while the program runs. Only where no credential
// store answers does it fall back to the local storage key "x-user-token"
// (the storage file is private to the user), and says so once. The token
// itself never reaches a log line.
//
// The credential store answers asynchronously: load() starts the read and
// loaded() tells when token() holds the stored value. Writes made before the
// load finished win over what the load finds.
class TokenStore : public QObject {
    Q_OBJECT
public:
    enum class Backend { Pending, CredentialStore, LocalStorage };

    static constexpr int kMaxTokenBytes = 4096;
    // How long start-up waits for a silent credential store before it falls
    // back for this run.
    static constexpr int kDefaultLoadLimitMs = 10000;

    // service: the credential store's service name (tests use their own).
    TokenStore(LocalStorage& storage, Clock& clock,
               const QString& service = QStringLiteral("com.brimbell.app"), QObject* parent = nullptr);
    ~TokenStore() override;

    // A value fit to travel in the token header: 1 to 4096 bytes of printable
    // ASCII. Anything else is neither stored nor sent.
    static bool isAcceptable(const QString& token);

    void load();
    bool isLoaded() const { return loaded_; }
    Backend backend() const { return backend_; }
    void setLoadLimitMs(int ms) { loadLimitMs_ = ms; }

    QString token() const { return token_; }
    // Keeps the token in memory at once and writes it to the backend.
    // Refuses (returns false) a token that is not acceptable.
    bool setToken(const QString& token);

    // Only for tests: whether a write to the backend is still under way.
    bool isWriting() const { return writesInFlight_ > 0; }

Q_SIGNALS:
    void loaded();
    void writeFinished();

private:
    void finishLoad(Backend backend, const QString& token);
    void useFallback(const QString& reason);
    void writeToCredentialStore(const QString& token);
    void migrateFromLocalStorage(const QString& token);

    LocalStorage& storage_;
    Clock& clock_;
    QString service_;
    QString token_;
    Backend backend_ = Backend::Pending;
    bool loading_ = false;
    bool loaded_ = false;
    bool setBeforeLoad_ = false;
    bool warned_ = false;
    int loadLimitMs_ = kDefaultLoadLimitMs;
    int loadLimitTimer_ = 0;
    int writesInFlight_ = 0;
};

} // namespace brimbell
