#include "ipfs/IPFS.h"

#include <QNetworkAccessManager>

IPFS& IPFS::instance() {
    // Never destroyed: requests may still be finishing while the process exits, and a network manager must not go
    // after the application object.
    static IPFS* const ipfs = new IPFS(new QNetworkAccessManager);
    return *ipfs;
}

IPFS::IPFS(QNetworkAccessManager* network) : client(network) {
    files.setClient(&client);
}
