#!/usr/bin/env bash
# Compiles, with the cross-built COBOL compiler, one program that COPYs
# every copy member the code generator's program test left in MEMBERS, and
# runs it under Wine against the panel file those members describe: for
# each record that a member's ".len" file names, the program compares its
# FUNCTION LENGTH with what the runtime reports for the panel through code
# 6 (program-data length for NAME-DATA, attribute-area length for
# NAME-ATTR, with the toolbar panel's added for NAME-TDATA and NAME-TATTR).
#
# Usage: cobol_members.sh MEMBERS WORK CC KDL_DLL KDL_IMPLIB PANEL_MAKER PANGEN
#   (BUILD_DIR and COBOL_PREFIX name the build tree and the toolchain.)
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
members=${1:?members folder}
work=${2:?work folder}
cc=${3:?C compiler}
kdl_dll=${4:?KDL.dll}
kdl_implib=${5:?KDL import library}
panel_maker=${6:?fixture panel file program}
pangen=${7:?pangen.exe}
COBOL_PREFIX=${COBOL_PREFIX:-$BUILD_DIR/cobol}
export COBOL_PREFIX

shopt -s nullglob
lens=("$members"/*.len)
[ ${#lens[@]} -gt 0 ] || { echo "no members in $members"; exit 1; }
rm -rf "$work"
mkdir -p "$work" || exit 1

# The panel file: the fixture, laid out by the code generator as the test's
# run did (the layout is stored in the file).
(cd "$work" && MEMBER_PANEL_FILE=members.pan "$here/../scripts/wine-exec" "$panel_maker" --gtest_brief=1) \
  >"$work/fixture.log" 2>&1 || { echo "the fixture panel file was not made:"; cat "$work/fixture.log"; exit 1; }
(cd "$work" && "$here/../scripts/wine-exec" "$pangen" members.pan '*' kdl.cbx) >>"$work/fixture.log" 2>&1 \
  || { echo "pangen failed on the fixture:"; cat "$work/fixture.log"; exit 1; }

# The program: every member copied, one check per record.
prog="$work/members.cob"
{
  cat <<'COB'
       IDENTIFICATION DIVISION.
       PROGRAM-ID. MEMBERS.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
COB
  for len in "${lens[@]}"; do
    echo "       COPY \"$(basename "${len%.len}").cpy\"."
  done
  cat <<'COB'
       01 FUNCTION-CODE          PIC S9(4) COMP-5.
       01 CALL-RESULT            PIC S9(9) COMP-5.
       01 FAILURES               PIC 9(4) VALUE 0.
       01 CHECK-RECORD           PIC X(30).
       01 CHECK-PANEL            PIC X(8).
       01 CHECK-KIND             PIC X.
       01 COBOL-LENGTH           PIC S9(9) COMP-5.
       01 ENGINE-LENGTH          PIC S9(9) COMP-5.
       01 PANEL-LENGTH           PIC S9(9) COMP-5.
       01 TOOLBAR-NAME           PIC X(8).
       01 SHOWN-COBOL            PIC -(8)9.
       01 SHOWN-ENGINE           PIC -(8)9.
       01 SETTINGS-BLOCK.
          05 SB-RETURN           PIC S9(4) COMP-5.
          05 SB-LENGTH           PIC S9(4) COMP-5 VALUE 8.
          05 SB-TEXT             PIC X(8) VALUE "KDLDBG=0".
       01 OPEN-BLOCK.
          05 OB-RETURN           PIC S9(4) COMP-5.
          05 OB-TABLE            PIC S9(4) COMP-5 VALUE 10.
          05 OB-NUMERIC-LENGTH   PIC S9(4) COMP-5 VALUE 0.
          05 OB-MODE-LENGTH      PIC S9(4) COMP-5 VALUE 2.
          05 OB-NAME-LENGTH      PIC S9(4) COMP-5 VALUE 11.
          05 OB-NAME-CHARS       PIC S9(4) COMP-5 VALUE 11.
          05 OB-MODE             PIC X(2) VALUE "r ".
          05 OB-NAME             PIC X(11) VALUE "members.pan".
      *> A window kept in the window list without a screen window
      *> (show letter "y") holds each panel while it is read.
       01 WINDOW-BLOCK.
          05 WB-RETURN           PIC S9(4) COMP-5.
          05 WB-TABLE            PIC S9(4) COMP-5 VALUE 10.
          05 WB-STATE-LENGTH     PIC S9(4) COMP-5 VALUE 42.
          05 WB-OPTIONS-LENGTH   PIC S9(4) COMP-5 VALUE 38.
          05 WB-TITLE-ROOM       PIC S9(4) COMP-5 VALUE 0.
          05 WB-TITLE-LENGTH     PIC S9(4) COMP-5 VALUE 0.
          05 WB-STATE.
             10 FILLER           PIC X(8) VALUE LOW-VALUES.
             10 WS-COLUMNS       PIC S9(4) COMP-5 VALUE 60.
             10 WS-ROWS          PIC S9(4) COMP-5 VALUE 20.
             10 FILLER           PIC X(30) VALUE LOW-VALUES.
          05 WB-OPTIONS.
             10 WO-WINDOW-NAME   PIC X(8) VALUE "READBACK".
             10 FILLER           PIC X(21) VALUE LOW-VALUES.
             10 WO-SHOW          PIC X VALUE "y".
             10 FILLER           PIC X(8) VALUE LOW-VALUES.
       01 NAME-BLOCK.
          05 NB-RETURN           PIC S9(4) COMP-5.
          05 NB-NAME             PIC X(8).
      *> Panel definition (code 6; it writes the lengths of the texts it
      *> copied into the table, which is set afresh for each call): the
      *> geometry part (attribute-area
      *> length at +10, program-data length at +12, their 32-bit forms
      *> at +44 and +40 when the short ones are -1) and the attribute
      *> part (panel name at +0, toolbar panel at +57).
       01 DEFINITION-BLOCK.
          05 DB-RETURN           PIC S9(4) COMP-5.
          05 DB-TABLE-LENGTH     PIC S9(4) COMP-5 VALUE 30.
          05 DB-GEOMETRY-LENGTH  PIC S9(4) COMP-5 VALUE 48.
          05 DB-ATTRIBUTE-LENGTH PIC S9(4) COMP-5 VALUE 76.
          05 DB-TEXT-LENGTH      PIC S9(4) COMP-5 VALUE 400.
          05 DB-TEXT-TABLE       PIC X(22) VALUE LOW-VALUES.
          05 DB-GEOMETRY.
             10 FILLER           PIC X(10).
             10 DB-ATTR-LENGTH16 PIC S9(4) COMP-5.
             10 DB-DATA-LENGTH16 PIC S9(4) COMP-5.
             10 FILLER           PIC X(26).
             10 DB-DATA-LENGTH32 PIC S9(9) COMP-5.
             10 DB-ATTR-LENGTH32 PIC S9(9) COMP-5.
          05 DB-ATTRIBUTES.
             10 DB-PANEL-NAME    PIC X(8).
             10 FILLER           PIC X(49).
             10 DB-TOOLBAR-NAME  PIC X(8).
             10 FILLER           PIC X(11).
          05 DB-TEXTS            PIC X(400).
       01 EMPTY-BLOCK.
          05 EB-RETURN           PIC S9(4) COMP-5.
          05 EB-TABLE            PIC S9(4) COMP-5 VALUE 2.
       PROCEDURE DIVISION.
       MAIN-LINE.
           MOVE 92 TO FUNCTION-CODE
           CALL "kdld" USING FUNCTION-CODE SETTINGS-BLOCK
           MOVE 1 TO FUNCTION-CODE
           CALL "kdld" USING FUNCTION-CODE OPEN-BLOCK
                RETURNING CALL-RESULT
           IF CALL-RESULT NOT = 0
              DISPLAY "cannot open members.pan"
              MOVE 1 TO RETURN-CODE
              GOBACK
           END-IF
COB
  for len in "${lens[@]}"; do
    while read -r record expected; do
      [ -n "$record" ] || continue
      case "$record" in
        *-TDATA) panel=${record%-TDATA} kind=D ;;
        *-TATTR) panel=${record%-TATTR} kind=A ;;
        *-DATA) panel=${record%-DATA} kind=d ;;
        *-ATTR) panel=${record%-ATTR} kind=a ;;
        *) echo "$(basename "$len"): no panel for the record $record" >&2; exit 1 ;;
      esac
      echo "           MOVE \"$record\" TO CHECK-RECORD"
      echo "           MOVE \"$panel\" TO CHECK-PANEL"
      echo "           MOVE \"$kind\" TO CHECK-KIND"
      echo "           MOVE FUNCTION LENGTH($record) TO COBOL-LENGTH"
      echo "           PERFORM CHECK-LENGTH"
    done <"$len"
  done
  cat <<'COB'
           MOVE 23 TO FUNCTION-CODE
           CALL "kdld" USING FUNCTION-CODE EMPTY-BLOCK
           MOVE 16 TO FUNCTION-CODE
           CALL "kdld" USING FUNCTION-CODE EMPTY-BLOCK
           IF FAILURES = 0
              MOVE 0 TO RETURN-CODE
           ELSE
              MOVE 1 TO RETURN-CODE
           END-IF
           GOBACK.

       CHECK-LENGTH.
           MOVE CHECK-PANEL TO NB-NAME
           PERFORM READ-PANEL
           MOVE PANEL-LENGTH TO ENGINE-LENGTH
           MOVE DB-TOOLBAR-NAME TO TOOLBAR-NAME
           IF (CHECK-KIND = "D" OR CHECK-KIND = "A")
              AND CALL-RESULT = 0
              MOVE TOOLBAR-NAME TO NB-NAME
              PERFORM READ-PANEL
              ADD PANEL-LENGTH TO ENGINE-LENGTH
           END-IF
           MOVE COBOL-LENGTH TO SHOWN-COBOL
           MOVE ENGINE-LENGTH TO SHOWN-ENGINE
           IF CALL-RESULT = 0 AND COBOL-LENGTH = ENGINE-LENGTH
              DISPLAY "ok    " CHECK-RECORD SHOWN-COBOL " bytes"
           ELSE
              ADD 1 TO FAILURES
              DISPLAY "WRONG " CHECK-RECORD SHOWN-COBOL
                      " bytes, the runtime reports" SHOWN-ENGINE
           END-IF.

      *> Loads the panel in NB-NAME into a window of its own and reads
      *> its definition; PANEL-LENGTH is its program-data length for
      *> the kinds "d" and "D", else its attribute-area length.
       READ-PANEL.
           MOVE 0 TO PANEL-LENGTH
      *> The window block comes back with the window's state written
      *> into it: each window starts from a fresh one.
           MOVE LOW-VALUES TO WB-STATE WB-OPTIONS
           MOVE 60 TO WS-COLUMNS
           MOVE 20 TO WS-ROWS
           MOVE "READBACK" TO WO-WINDOW-NAME
           MOVE "y" TO WO-SHOW
           MOVE 0 TO FUNCTION-CODE
           CALL "kdld" USING FUNCTION-CODE WINDOW-BLOCK
                RETURNING CALL-RESULT
           IF CALL-RESULT = 0
              MOVE 2 TO FUNCTION-CODE
              CALL "kdld" USING FUNCTION-CODE NAME-BLOCK
                   RETURNING CALL-RESULT
           END-IF
           IF CALL-RESULT = 0
              MOVE LOW-VALUES TO DB-GEOMETRY DB-ATTRIBUTES
              MOVE 30 TO DB-TABLE-LENGTH
              MOVE 48 TO DB-GEOMETRY-LENGTH
              MOVE 76 TO DB-ATTRIBUTE-LENGTH
              MOVE 400 TO DB-TEXT-LENGTH
              MOVE LOW-VALUES TO DB-TEXT-TABLE
              MOVE NB-NAME TO DB-PANEL-NAME
              MOVE 6 TO FUNCTION-CODE
              CALL "kdld" USING FUNCTION-CODE DEFINITION-BLOCK
                   RETURNING CALL-RESULT
           END-IF
           IF CALL-RESULT NOT = 0
              DISPLAY "cannot read the panel " NB-NAME
                      " (code " FUNCTION-CODE ")"
           ELSE
              IF CHECK-KIND = "d" OR CHECK-KIND = "D"
                 MOVE DB-DATA-LENGTH16 TO PANEL-LENGTH
                 IF DB-DATA-LENGTH16 = -1
                    MOVE DB-DATA-LENGTH32 TO PANEL-LENGTH
                 END-IF
              ELSE
                 MOVE DB-ATTR-LENGTH16 TO PANEL-LENGTH
                 IF DB-ATTR-LENGTH16 = -1
                    MOVE DB-ATTR-LENGTH32 TO PANEL-LENGTH
                 END-IF
              END-IF
           END-IF
           MOVE 12 TO FUNCTION-CODE
           CALL "kdld" USING FUNCTION-CODE EMPTY-BLOCK.
COB
} >"$prog" || exit 1

# Translate, compile and link as cmake/cobol.cmake does for the programs of
# the build, then run beside a copy of KDL.dll.
"$here/../scripts/cobc-win" -C -x -fstatic-call "-I$members" -o "$work/members.c" "$prog" || exit 1
"$cc" -w -fsigned-char -DCOB_EXPIMP=extern "-I$COBOL_PREFIX/include" -O2 -static -static-libgcc \
  -o "$work/members.exe" "$work/members.c" "$kdl_implib" "$COBOL_PREFIX/lib/libcob.a" "$COBOL_PREFIX/lib/libgmp.a" \
  -lkernel32 -luser32 -lgdi32 -lwinspool -lshell32 -lole32 -loleaut32 -luuid -lcomdlg32 -ladvapi32 || exit 1
cp "$kdl_dll" "$work/" || exit 1
cd "$work" && "$here/../scripts/wine-exec" ./members.exe
