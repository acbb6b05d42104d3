import QtQuick
import Orvi

// A date typed day first or picked from a calendar.
CustomInputDateField {}
