/*
 * Asks Windows for its verdict on the file's signature, then reads the signer's subject from the
 * embedded signature and compares it with the publisher. The two steps open the file separately,
 * and both must succeed before the result is marked trusted. The coroutine has no suspension
 * point, so the whole check, revocation included, runs in one go on the calling thread.
 */
#include "updates/installer_signature.h"

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <vector>

namespace velstrom {

namespace {

// The subject of the first signer of an Authenticode-signed file.
QString signerSubject(const std::wstring &path)
{
    HCERTSTORE store = nullptr;
    HCRYPTMSG message = nullptr;
    // Only a signature embedded in the file is asked for. When the query fails there is no store
    // or message to close, and the empty subject later fails the publisher comparison.
    if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
            CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &store, &message, nullptr))
        return {};
    QString subject;
    DWORD size = 0;
    // The first call has no buffer and only reports the size needed; the second fills a buffer of
    // that size.
    if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size)) {
        std::vector<BYTE> buffer(size);
        if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) {
            const auto *signer = reinterpret_cast<const CMSG_SIGNER_INFO *>(buffer.data());
            // CERT_FIND_SUBJECT_CERT looks a certificate up by issuer and serial number, so the
            // other fields can stay zero. Both values point into the buffer, which must live until
            // the search is done.
            CERT_INFO wanted {};
            wanted.Issuer = signer->Issuer;
            wanted.SerialNumber = signer->SerialNumber;
            PCCERT_CONTEXT cert = CertFindCertificateInStore(
                store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
            if (cert) {
                // The length counts the terminating null, so "CN=a" needs 5 characters;
                // fromWCharArray relies on that null to find the end.
                const DWORD length
                    = CertNameToStrW(X509_ASN_ENCODING, &cert->pCertInfo->Subject, CERT_X500_NAME_STR, nullptr, 0);
                std::vector<wchar_t> name(length);
                CertNameToStrW(X509_ASN_ENCODING, &cert->pCertInfo->Subject, CERT_X500_NAME_STR, name.data(), length);
                subject = QString::fromWCharArray(name.data());
                CertFreeCertificateContext(cert);
            }
        }
    }
    // Reached with or without a certificate found, so both handles are released on each path that
    // opened them.
    CryptMsgClose(message);
    CertCloseStore(store, 0);
    return subject;
}

// The system's Authenticode check (WinVerifyTrust), then the signer's
// subject against the publisher identity.
class AuthenticodeVerifier final : public InstallerSignatureVerifier {
public:
    explicit AuthenticodeVerifier(InstallerTrust trust)
        : m_trust(std::move(trust))
    {
    }

    QCoro::Task<SignatureCheck> verify(QString filePath) override
    {
        SignatureCheck check;
        const std::wstring path = filePath.toStdWString();
        // These structures hold plain pointers: data points to file, and file to the text of path.
        // All three must stay alive until the closing call.
        WINTRUST_FILE_INFO file {};
        file.cbStruct = sizeof(file);
        file.pcwszFilePath = path.c_str();
        WINTRUST_DATA data {};
        data.cbStruct = sizeof(data);
        data.dwUIChoice = WTD_UI_NONE;
        // Revocation is checked for the whole chain, not just for the signer's certificate.
        data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
        data.dwUnionChoice = WTD_CHOICE_FILE;
        data.pFile = &file;
        data.dwStateAction = WTD_STATEACTION_VERIFY;
        GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
        // The verify call leaves state behind in data, which the second call with the same
        // structure releases. The verdict is the status saved from the first call.
        data.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
        check.signer = signerSubject(path);
        if (status != ERROR_SUCCESS) {
            // The cast to unsigned keeps the code at eight hex digits: a status of -2146762496 is
            // shown as 0x800b0100.
            check.problem = QStringLiteral("The installer's signature is missing or invalid (0x%1)")
                                .arg(static_cast<quint32>(status), 8, 16, QLatin1Char('0'));
            co_return check;
        }
        if (!subjectMatchesPublisher(check.signer, m_trust.publisher)) {
            check.problem = QStringLiteral("The installer is signed by %1, not by %2")
                                .arg(check.signer.isEmpty() ? QStringLiteral("an unknown signer") : check.signer,
                                    m_trust.publisher);
            co_return check;
        }
        check.trusted = true;
        co_return check;
    }

private:
    InstallerTrust m_trust;
};

} // namespace

// The runner has no name here because the check calls the system directly and starts no process.
std::unique_ptr<InstallerSignatureVerifier> createInstallerSignatureVerifier(ProcessRunner *, InstallerTrust trust)
{
    return std::make_unique<AuthenticodeVerifier>(std::move(trust));
}

} // namespace velstrom
