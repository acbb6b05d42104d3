/*
 * Turns one table of name and code point pairs into a class whose glyph strings can be read from
 * both QML and C++. Each row passes through two row macros: one declares a constant QML property,
 * the other defines the static getter which that property reads, so the two sides cannot drift
 * apart. The row macros are undefined again at the end, while the table macro stays defined for
 * whoever includes the header. A row's name must be a unique, valid C++ identifier starting in
 * lower case, as QML requires of property names, and every row but the last ends in a backslash.
 */
#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// The Line Awesome glyphs the application draws, by name, in one table: QML reads them as Icons.<name>, C++ as
// Icons::<name>(). A code point appears nowhere else, so a glyph changes in one place.
#define ORVI_ICON_TABLE(X)                                                                                             \
    X(add, 0xf067)                                                                                                     \
    X(adjust, 0xf042)                                                                                                  \
    X(angleDoubleLeft, 0xf100)                                                                                         \
    X(angleDoubleRight, 0xf101)                                                                                        \
    X(angleDown, 0xf107)                                                                                               \
    X(angleLeft, 0xf104)                                                                                               \
    X(angleRight, 0xf105)                                                                                              \
    X(angleUp, 0xf106)                                                                                                 \
    X(appStore, 0xf36f)                                                                                                \
    X(arrowCircleDown, 0xf0ab)                                                                                         \
    X(arrowCircleUp, 0xf0aa)                                                                                           \
    X(arrowDown, 0xf063)                                                                                               \
    X(arrowUp, 0xf062)                                                                                                 \
    X(award, 0xf559)                                                                                                   \
    X(back, 0xf060)                                                                                                    \
    X(bitcoin, 0xf379)                                                                                                 \
    X(bold, 0xf032)                                                                                                    \
    X(bookOpen, 0xf518)                                                                                                \
    X(box, 0xf466)                                                                                                     \
    X(boxOpen, 0xf49e)                                                                                                 \
    X(calendar, 0xf073)                                                                                                \
    X(calendarCheck, 0xf274)                                                                                           \
    X(calendarOutline, 0xf133)                                                                                         \
    X(car, 0xf1b9)                                                                                                     \
    X(caretDown, 0xf0d7)                                                                                               \
    X(cartPlus, 0xf217)                                                                                                \
    X(check, 0xf00c)                                                                                                   \
    X(chrome, 0xf268)                                                                                                  \
    X(clear, 0xf057)                                                                                                   \
    X(clipboardCheck, 0xf46c)                                                                                          \
    X(clock, 0xf017)                                                                                                   \
    X(close, 0xf00d)                                                                                                   \
    X(cloud, 0xf0c2)                                                                                                   \
    X(cloudUpload, 0xf382)                                                                                             \
    X(cogs, 0xf085)                                                                                                    \
    X(copy, 0xf0c5)                                                                                                    \
    X(creditCard, 0xf09d)                                                                                              \
    X(database, 0xf1c0)                                                                                                \
    X(desktop, 0xf108)                                                                                                 \
    X(discord, 0xf392)                                                                                                 \
    X(doorOpen, 0xf52b)                                                                                                \
    X(download, 0xf019)                                                                                                \
    X(envelope, 0xf0e0)                                                                                                \
    X(error, 0xf06a)                                                                                                   \
    X(ethereum, 0xf42e)                                                                                                \
    X(externalLink, 0xf35d)                                                                                            \
    X(eye, 0xf06e)                                                                                                     \
    X(eyeSlash, 0xf070)                                                                                                \
    X(facebook, 0xf09a)                                                                                                \
    X(fileCode, 0xf1c9)                                                                                                \
    X(fileExport, 0xf56e)                                                                                              \
    X(fileUpload, 0xf574)                                                                                              \
    X(fingerprint, 0xf577)                                                                                             \
    X(firefox, 0xf269)                                                                                                 \
    X(folder, 0xf07b)                                                                                                  \
    X(folderOpen, 0xf07c)                                                                                              \
    X(font, 0xf031)                                                                                                    \
    X(gift, 0xf06b)                                                                                                    \
    X(github, 0xf09b)                                                                                                  \
    X(globe, 0xf0ac)                                                                                                   \
    X(googlePlay, 0xf3ab)                                                                                              \
    X(heart, 0xf004)                                                                                                   \
    X(heartbeat, 0xf21e)                                                                                               \
    X(idBadge, 0xf2c1)                                                                                                 \
    X(idCard, 0xf2c2)                                                                                                  \
    X(image, 0xf03e)                                                                                                   \
    X(info, 0xf05a)                                                                                                    \
    X(instagram, 0xf16d)                                                                                               \
    X(italic, 0xf033)                                                                                                  \
    X(key, 0xf084)                                                                                                     \
    X(landmark, 0xf66f)                                                                                                \
    X(laptopCode, 0xf5fc)                                                                                              \
    X(link, 0xf0c1)                                                                                                    \
    X(linkedin, 0xf08c)                                                                                                \
    X(listBullet, 0xf0ca)                                                                                              \
    X(listNumbered, 0xf0cb)                                                                                            \
    X(lock, 0xf023)                                                                                                    \
    X(memory, 0xf538)                                                                                                  \
    X(menu, 0xf0c9)                                                                                                    \
    X(microchip, 0xf2db)                                                                                               \
    X(moneyBill, 0xf0d6)                                                                                               \
    X(moon, 0xf186)                                                                                                    \
    X(more, 0xf142)                                                                                                    \
    X(notesMedical, 0xf477)                                                                                            \
    X(passport, 0xf5ab)                                                                                                \
    X(powerOff, 0xf011)                                                                                                \
    X(puzzlePiece, 0xf12e)                                                                                             \
    X(qrCode, 0xf029)                                                                                                  \
    X(restore, 0xf2ea)                                                                                                 \
    X(rocket, 0xf135)                                                                                                  \
    X(running, 0xf70c)                                                                                                 \
    X(search, 0xf002)                                                                                                  \
    X(server, 0xf233)                                                                                                  \
    X(settings, 0xf013)                                                                                                \
    X(share, 0xf064)                                                                                                   \
    X(shield, 0xf3ed)                                                                                                  \
    X(sort, 0xf160)                                                                                                    \
    X(stickyNote, 0xf249)                                                                                              \
    X(strikethrough, 0xf0cc)                                                                                           \
    X(sun, 0xf185)                                                                                                     \
    X(sync, 0xf021)                                                                                                    \
    X(syncAlt, 0xf2f1)                                                                                                 \
    X(tag, 0xf02b)                                                                                                     \
    X(tags, 0xf02c)                                                                                                    \
    X(telegram, 0xf2c6)                                                                                                \
    X(trash, 0xf2ed)                                                                                                   \
    X(trashFull, 0xf1f8)                                                                                               \
    X(trashRestore, 0xf829)                                                                                            \
    X(twitter, 0xf099)                                                                                                 \
    X(underline, 0xf0cd)                                                                                               \
    X(unlink, 0xf127)                                                                                                  \
    X(users, 0xf0c0)                                                                                                   \
    X(userShield, 0xf505)                                                                                              \
    X(wallet, 0xf555)                                                                                                  \
    X(warning, 0xf071)                                                                                                 \
    X(wifi, 0xf1eb)                                                                                                    \
    X(wrench, 0xf0ad)

// Turns a table row into a property declaration: add with 0xf067 becomes Q_PROPERTY(QString add
// READ add CONSTANT). The code point goes unused here, but the parameter has to stay, since the
// table hands two arguments to whichever macro it is given. CONSTANT promises that the value does
// not change while the object lives, so QML bindings need no notify signal and are not
// re-evaluated for it; a glyph that could change at run time would need NOTIFY instead. moc
// expands macros before it reads the class, which is why the properties can come from a table at
// all.
#define ORVI_ICON_PROPERTY(name, codePoint) Q_PROPERTY(QString name READ name CONSTANT)
// Turns a table row into a static getter: add with 0xf067 becomes a function add() returning a
// string with the single character U+F067. A QChar is one UTF-16 unit, so the cast keeps only the
// low 16 bits: 0xf067 passes unchanged, but 0x1f067 would also come out as 0xf067 and draw the
// wrong glyph. The highest row is 0xf829; a code point above 0xffff would need a surrogate pair,
// for instance through QString::fromUcs4. Each call builds a new string of length one, which shows
// the glyph only in a font that has this code point.
#define ORVI_ICON_GETTER(name, codePoint)                                                                              \
    static QString name() {                                                                                            \
        return QString(QChar(char16_t(codePoint)));                                                                    \
    }

// QML meets one instance under the name Icons, because QML_ELEMENT registers the type by its class
// name; C++ needs no instance, since the getters and category are static. To the compiler
// Q_PROPERTY declares nothing, so a property may name a getter defined further down. Row names
// share a scope with the members of QObject and of this class: a row called parent would hide
// QObject::parent, and one called category would give QML a property and a method of the same
// name. After a row is renamed or dropped, C++ users fail to compile, but a QML binding just reads
// undefined at run time.
class Icons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    ORVI_ICON_TABLE(ORVI_ICON_PROPERTY)

public:
    // The QML engine looks for a static function with exactly this name and signature when it
    // first needs the singleton, and keeps the returned object as its instance. With the
    // constructor private this is how QML gets one, so renaming it or changing its parameters
    // breaks the type for QML. An engine deletes a singleton object received from a factory unless
    // the object's ownership was set to C++; an object shared between engines, or held by C++,
    // therefore has to be marked CppOwnership before it is returned. C++ code that only wants a
    // glyph has no need to call this.
    static Icons* create(QQmlEngine*, QJSEngine*);

    // Defines the getters, one for each row, in the public part so that C++ callers can reach them
    // too. The row lock, 0xf023, ends up as Icons::lock() in C++ and Icons.lock in QML, and the
    // QML read runs that same function. Rows expand without separators, which works because each
    // getter is a complete definition with its own body. Being defined inside the class they are
    // implicitly inline, so many source files can include the header without duplicate symbols.
    // The same name in two rows is a compile error, while two names with the same code point are
    // allowed.
    ORVI_ICON_TABLE(ORVI_ICON_GETTER)

    // The glyph of an item category (by its stored name); the error glyph for any other name.
    Q_INVOKABLE static QString category(const QString& name);

private:
    // Private, so that code outside the class cannot make an instance and the type does not count
    // as default-constructible. That matters for QML as well: a public default constructor could
    // let the engine build the object itself and pass create by. The defaulted constructor hands
    // no parent to QObject, so a new object belongs to nobody until its creator or the QML engine
    // takes it over. There is nothing else to set up, as the class has no fields; two instances
    // would give the same glyphs.
    Icons() = default;
};

#undef ORVI_ICON_PROPERTY
#undef ORVI_ICON_GETTER
