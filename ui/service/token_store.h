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
// load finished win over what the load finds. A slow store is waited for,
// however long it takes; only one that fails counts as absent.
//
// The token and the account it belongs to live in one credential store entry
// (a small JSON object), so a fresh or set-aside local storage cannot pair a
// token with another account or none: after the load, local storage's
// "loginAccount" is made to name the token's account. A login that writes
// "loginAccount" binds that account to the token then held.
class TokenStore : public QObject {
    Q_OBJECT
public:
    enum class Backend { Pending, CredentialStore, LocalStorage };

    static constexpr int maxTokenBytes = 4096;
    // After this long without an answer from the credential store a line is
    // logged; requests keep waiting for it.
    static constexpr int defaultLoadLimitMs = 10000;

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
    // The account the token belongs to; empty when unknown.
    QString account() const { return account_; }
    // Keeps the token in memory at once and writes it to the backend.
    // Refuses (returns false) a token that is not acceptable.
    bool setToken(const QString& token);

    // Only for tests: whether a write to the backend is still under way.
    bool isWriting() const { return writesInFlight_ > 0; }

Q_SIGNALS:
    void loaded();
    void writeFinished();

private:
    void finishLoad(Backend backend, const QString& token, const QString& account);
    void useFallback(const QString& reason);
    void adoptAccount();
    void onStorageChanged(const QString& key);
    void writeToCredentialStore();
    void writeNow();

    LocalStorage& storage_;
    Clock& clock_;
    QString service_;
    QString token_;
    QString account_;
    Backend backend_ = Backend::Pending;
    bool loading_ = false;
    bool loaded_ = false;
    bool setBeforeLoad_ = false;
    bool warned_ = false;
    int loadLimitMs_ = defaultLoadLimitMs;
    int loadLimitTimer_ = 0;
    int writesInFlight_ = 0;
    bool writeQueued_ = false;
};

} // namespace brimbell
