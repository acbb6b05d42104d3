#!/usr/bin/env python3
"""Writes the hand-made seeds of fuzz/corpus that no fixture holds: a tagged value of every kind, nested, ZIP archives
with the shapes the extractors must refuse (a name climbing out, two entries of one base name, a symbolic link) beside
a plain one with folders, other managers' exports (each CSV dialect, KeePass XML, Bitwarden JSON, 1PUX) and the
browser extension's frames. Fixed dates, so a second run writes the same bytes. Run from the
repository root:

    python3 fuzz/make_seeds.py
"""
import base64
import io
import os
import struct
import zipfile

CORPUS = "fuzz/corpus"


def put(target, name, data):
    os.makedirs(f"{CORPUS}/{target}", exist_ok=True)
    with open(f"{CORPUS}/{target}/{name}", "wb") as out:
        out.write(data)


def u32(v):
    return struct.pack("<I", v)


def f64(v):
    return struct.pack("<d", v)


def text(t):
    b = t.encode()
    return u32(len(b)) + b


def key(k):
    return bytes([4]) + text(k)


# Tags as the value encoding numbers them (src/core/box/ValueFormat.h).
NULL, INT, DOUBLE, BOOL, STRING, BYTES, INTS, DOUBLES, BOOLS, STRINGS, LIST, MAP = range(12)
DATETIME_LOCAL, BIGINT, DATETIME = 16, 17, 18

every_kind = (bytes([MAP]) + u32(9)
              + key("n") + bytes([NULL])
              + key("i") + bytes([INT]) + f64(42)
              + key("d") + bytes([DOUBLE]) + f64(-1.5)
              + key("b") + bytes([BOOL, 1])
              + key("l") + bytes([LIST]) + u32(3)
              + bytes([BYTES]) + u32(2) + b"\x01\x02"
              + bytes([INTS]) + u32(1) + f64(7)
              + bytes([STRINGS]) + u32(2) + text("x") + text("ü")
              + key("t") + bytes([DATETIME]) + f64(1709210096789) + bytes([1])
              + key("lt") + bytes([DATETIME_LOCAL]) + f64(0)
              + key("big") + bytes([BIGINT, 25]) + b"-123456789012345678901234"
              + key("m") + bytes([MAP]) + u32(1) + key("k") + bytes([DOUBLES]) + u32(1) + f64(2.5))
put("value_codec", "every-kind.bin", every_kind)
put("value_codec", "bool-list.bin", bytes([BOOLS]) + u32(3) + b"\x00\x01\x00")

DATE = (2024, 2, 29, 12, 34, 56)


def archive(name, entries, symlink=None, target="zip_archive"):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as zf:
        for entry, data, compression in entries:
            info = zipfile.ZipInfo(entry, DATE)
            info.compress_type = compression
            zf.writestr(info, data)
        if symlink:
            info = zipfile.ZipInfo(symlink[0], DATE)
            info.create_system = 3  # Unix, whose mode bits mark the link
            info.external_attr = 0o120777 << 16
            zf.writestr(info, symlink[1])
    put(target, name, buf.getvalue())


archive("folders-and-files.zip", [("hive/", b"", zipfile.ZIP_STORED),
                                  ("hive/items.hive", b"\x10\x00\x00\x00" * 8, zipfile.ZIP_DEFLATED),
                                  ("hive/notes.txt", b"hello", zipfile.ZIP_STORED)])
archive("slip-name.zip", [("hive/../../escape.hive", b"x", zipfile.ZIP_STORED)])
archive("same-base-name.zip", [("hive/items.hive", b"a", zipfile.ZIP_STORED),
                               ("old/items.hive", b"b", zipfile.ZIP_STORED)])
archive("symlink.zip", [], ("hive/items.hive", "/etc/passwd"))


# Other managers' exports, small, each with the shapes its reader must get right: quoting, embedded line breaks,
# UTF-8, a byte-order mark, CRLF, the dialect's header.
put("import_csv", "chrome.csv", b'name,url,username,password,note\n'
    b'Example,https://example.com/login,ann,"p,w""d","multi\nline"\n,https://bank.example.org/,bob,pw2,\n')
put("import_csv", "firefox.csv", b'"url","username","password","httpRealm","formActionOrigin","guid","timeCreated",'
    b'"timeLastUsed","timePasswordChanged"\r\n"https://example.com","ann","pw",,"https://example.com","{a}",'
    b'"1600000000000","1600000001000","1600000002000"\r\n')
put("import_csv", "bitwarden.csv", b'folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,'
    b'login_password,login_totp\nWork,1,login,Jira,,"team: blue\nfloor: 3",0,https://jira.example.com,ann,pw,'
    b'JBSWY3DPEHPK3PXP\n,,note,Wifi,"the code",,0,,,,\n,,card,Visa,,,0,,,,\n')
put("import_csv", "1password.csv", b'Title,Url,Username,Password,OTPAuth,Favorite,Archived,Tags,Notes\n'
    b'Shop,https://shop.example.com,ann,pw,otpauth://totp/Shop:ann?secret=JBSWY3DPEHPK3PXP,true,false,home;shopping,'
    b'"note, here"\n')
put("import_csv", "keepassxc.csv", "\ufeff\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\","
    "\"Icon\",\"Last Modified\",\"Created\"\r\n\"Root/Büro\",\"Mail\",\"ann\",\"pw\",\"https://mail.example.com\","
    "\"two\nlines\",\"otpauth://totp/x?secret=JBSWY3DPEHPK3PXP\",\"0\",\"2022-01-02T03:04:05Z\","
    "\"2021-03-04T05:06:07Z\"\r\n\"Root\",\"Mail\",\"ann\",\"pw\",\"https://mail.example.com\",\"\",\"\",\"0\",\"\","
    "\"\"\r\n".encode())

put("keepass_xml", "export.xml", """<?xml version="1.0" encoding="UTF-8"?>
<KeePassFile><Meta><Generator>KeePassXC</Generator><CustomIcons><Icon><UUID>aWNvbg==</UUID><Data>AA==</Data></Icon>
</CustomIcons></Meta><Root><Group><Name>Root</Name>
<Entry><UUID>AQ==</UUID><CustomIconUUID>aWNvbg==</CustomIconUUID><Tags>a;b</Tags>
<Times><CreationTime>2020-01-02T03:04:05Z</CreationTime><LastModificationTime>AAAAAAAAAAA=</LastModificationTime></Times>
<String><Key>Title</Key><Value>Top</Value></String>
<String><Key>Password</Key><Value Protected="True">UDE=</Value></String>
<String><Key>otp</Key><Value Protected="True">UDI=</Value></String>
<Binary><Key>a.txt</Key><Value Ref="0"/></Binary>
<History><Entry><String><Key>Password</Key><Value Protected="True">UDM=</Value></String></Entry></History>
</Entry>
<Group><Name>Internet</Name><Group><Name>Mail ü</Name>
<Entry><String><Key>Title</Key><Value>Deep</Value></String>
<String><Key>UserName</Key><Value>ann</Value></String>
<String><Key>URL</Key><Value>https://mail.example.com</Value></String>
<String><Key>Password</Key><Value Protected="True">UDQ=</Value></String>
<String><Key>PIN</Key><Value Protected="True">UDU=</Value></String>
<String><Key>Notes</Key><Value>two
lines &amp; more</Value></String>
</Entry>
<Entry><String><Key>Title</Key><Value>Deep</Value></String>
<String><Key>UserName</Key><Value>ann</Value></String>
<String><Key>URL</Key><Value>https://mail.example.com</Value></String>
</Entry></Group></Group></Group></Root></KeePassFile>
""".encode())

BITWARDEN = """{
  "encrypted": false,
  "folders": [{"id": "f1", "name": "Büro"}],
  "items": [
    {"id": "i1", "folderId": null, "type": 1, "name": "Mail", "notes": "two\\nlines", "favorite": true,
     "creationDate": "2021-03-04T05:06:07.000Z", "revisionDate": "2022-01-02T03:04:05.000Z",
     "fields": [{"name": "PIN", "value": "1234", "type": 1}, {"name": "Plan", "value": "gold", "type": 0}],
     "login": {"uris": [{"match": null, "uri": "https://mail.example.com"}, {"uri": "https://m.example.com"}],
               "username": "ann", "password": "s3cr\\u00e9t", "totp": "JBSWY3DPEHPK3PXP",
               "fido2Credentials": [{"credentialId": "x"}]},
     "passwordHistory": [{"password": "old"}, {"password": "older"}]},
    {"id": "i2", "folderId": "f1", "type": 3, "name": "Visa", "favorite": false,
     "card": {"cardholderName": "Ann Example", "brand": "Visa", "number": "4111111111111111", "expMonth": "7",
              "expYear": "2030", "code": "123"}},
    {"id": "i3", "folderId": "f1", "type": 4, "name": "Me",
     "identity": {"firstName": "Ann", "lastName": "Example", "email": "ann@example.com", "city": "Zürich",
                  "ssn": "123-45-6789"}},
    {"id": "i4", "folderId": "f1", "type": 2, "name": "Note", "notes": "secret note", "secureNote": {"type": 0}},
    {"id": "i5", "type": 5, "name": "Key"}
  ]
}
"""
put("bitwarden_json", "export.json", BITWARDEN.encode())
put("bitwarden_json", "encrypted.json", b'{"encrypted": true, "passwordProtected": true, "salt": "c2FsdA==", '
    b'"kdfType": 0, "kdfIterations": 600000, "encKeyValidation_DO_NOT_EDIT": "2.x|y|z", "data": "2.a|b|c"}\n')

with open("tests/fixtures/import/1pux-export.data.json", "rb") as fixture:
    PUX_DATA = fixture.read()
archive("export.1pux", [("export.attributes", b'{"version": 3, "description": "1Password Unencrypted Export"}',
                         zipfile.ZIP_DEFLATED),
                        ("export.data", PUX_DATA, zipfile.ZIP_DEFLATED),
                        ("files/abc__scan.pdf", b"%PDF-1.4", zipfile.ZIP_STORED)], target="onepux")
archive("no-data.1pux", [("export.attributes", b"{}", zipfile.ZIP_STORED)], target="onepux")
# The browser extension's frames as the app's socket carries them: a 4-byte little-endian length, then the JSON.
def browser_frame(body):
    return struct.pack("<I", len(body)) + body


def b64(n, fill=7):
    return base64.b64encode(bytes([fill]) * n)


PAGE = b'"url":"https://a.example.co.uk/login","topUrl":"https://a.example.co.uk/"'
put("browser_frames", "host-then-pair.bin",
    browser_frame(b'{"type":"host","v":1,"origin":"chrome-extension://abcdefghijklmnop/","browser":"chromium"}')
    + browser_frame(b'{"type":"pair","v":1,"publicKey":"' + b64(32) + b'"}'))
put("browser_frames", "open-then-sealed.bin",
    browser_frame(b'{"type":"open","v":1,"pairId":"' + b64(16) + b'","nonce":"' + b64(16, 1) + b'"}')
    + browser_frame(b'{"type":"sealed","seq":0,"box":"' + b64(40) + b'"}')
    + browser_frame(b'{"type":"unlock","pairId":"' + b64(16) + b'"}'))
put("browser_frames", "requests.bin",
    browser_frame(b'{"id":1,"action":"status"}')
    + browser_frame(b'{"id":2,"action":"logins",' + PAGE + b'}')
    + browser_frame(b'{"id":3,"action":"fill",' + PAGE + b',"item":"*.example.co.uk"}')
    + browser_frame(b'{"id":4,"action":"save",' + PAGE
                    + b',"title":"https://user@a.example.co.uk","username":"ana","password":"pw \u00e9"}'))
put("browser_frames", "oversize.bin", browser_frame(b'{"id":1}') + struct.pack("<I", 65537) + b"{")
put("browser_frames", "idn-and-addresses.bin",
    browser_frame(b'{"id":5,"action":"fill","url":"https://xn--bcher-kva.example:8443/","topUrl":'
                  b'"https://B\u00dcCHER.example:8443/","item":"https://[2001:db8::1]"}'))
