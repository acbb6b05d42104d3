// An independent implementation of the Ethereum wallet formats (npm ethers), so tests can check Orvi's wallet
// against something the project did not write. Secrets come on standard input, one per line, never as arguments.
//
//   node eth_peer.mjs address            stdin: seed phrase
//       prints the EIP-55 address of the phrase's account at m/44'/60'/0'/0/0
//   node eth_peer.mjs decrypt            stdin: keystore JSON on one line, then the password
//       prints the address and the private key (hex, 0x-prefixed), one per line
//   node eth_peer.mjs encrypt N          stdin: private key (hex), then the password
//       prints a version 3 keystore of that key, scrypt with cost N (r = 8, p = 1)
import { readFileSync } from "node:fs";
import { HDNodeWallet, Wallet, encryptKeystoreJson } from "ethers";

const lines = readFileSync(0, "utf8").split("\n");
const [command, argument] = process.argv.slice(2);

async function main() {
    switch (command) {
    case "address":
        return HDNodeWallet.fromPhrase(lines[0].trim(), undefined, "m/44'/60'/0'/0/0").address;
    case "decrypt": {
        const wallet = await Wallet.fromEncryptedJson(lines[0], lines[1]);
        return `${wallet.address}\n${wallet.privateKey}`;
    }
    case "encrypt": {
        const wallet = new Wallet(lines[0].trim());
        return encryptKeystoreJson({ address: wallet.address, privateKey: wallet.privateKey }, lines[1],
                                   { scrypt: { N: Number(argument), r: 8, p: 1 } });
    }
    default:
        throw new Error(`unknown command: ${command}`);
    }
}

main().then(
    (out) => process.stdout.write(out + "\n"),
    (error) => {
        process.stderr.write(`eth_peer: ${error.message}\n`);
        process.exit(1);
    });
