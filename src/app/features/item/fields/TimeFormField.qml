import QtQuick
import Orvi

// Not edited: its stored value is never changed.
UnimplementedFormField {}
