#pragma once
// The vault every command-line test makes: its phrases, address and password.

#include <QString>

// BIP-39 test phrases; the first one's first Ethereum account is a widely published address.
inline const QString kPhrase =
    QStringLiteral("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about");
inline const QString kAddress = QStringLiteral("0x9858EfFD232B4033E47d90003D41EC34EcaEda94");
inline const QString kOtherPhrase =
    QStringLiteral("legal winner thank year wave sausage worth useful legal winner thank yellow");
inline const QString kPassword = QStringLiteral("Corr3ct!Horse");
