       IDENTIFICATION DIVISION.
       PROGRAM-ID. DEMO.
      *> The demonstration program: an order-entry screen run the way
      *> a shop's COBOL program runs it. The panel ORDER lives in the
      *> panel file "kdlorder.pan" beside the program, and its data and
      *> attribute records come from the copy member the code generator
      *> wrote for it. The program calls the runtime entry "kdld" with
      *> a binary function code and a parameter block: it opens the
      *> panel file (code 1) and a window (code 0), converses ORDER
      *> with its data areas (code 19, which loads the panel into the
      *> window and shows it), shows the ending key and the values,
      *> closes the window and the file (codes 12 and 23) and ends the
      *> run (code 16).
      *>
      *>   demo              waits for the user: type, Tab between
      *>                     fields, Enter (or the OK button) ends, Esc
      *>                     drops the input of the field.
      *>   demo --auto [BMP] queues a fixed sequence of keys (code 85)
      *>                     before the conversation, so that it runs
      *>                     unattended, and writes a picture of the
      *>                     window into the file BMP when one is named.
      *>                     RETURN-CODE is 0 only when the ending key
      *>                     and every value are the ones typed, the
      *>                     guards around the data record are as they
      *>                     were, and blocks with wrong part lengths
      *>                     were refused with 1; a conversation
      *>                     that has not come back after 20 s ends
      *>                     the program with 3.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 FUNCTION-CODE          PIC S9(4) COMP-5.
       01 CALL-RESULT            PIC S9(9) COMP-5.
       01 COMMAND-LINE-TEXT      PIC X(200).
       01 RUN-MODE               PIC X(20).
       01 SHOT-FILE              PIC X(160).
       01 SHOT-FILE-Z            PIC X(161).
       01 SHOT-RESULT            PIC S9(9) COMP-5.
       01 NUL-CHARACTER          PIC X VALUE LOW-VALUE.
       01 WATCH-SECONDS          PIC S9(9) COMP-5 VALUE 20.
       01 AUTO-MODE              PIC X VALUE "n".
          88 IS-AUTO-MODE        VALUE "y".
       01 FAILURES               PIC 9(4) VALUE 0.
       01 SHOWN-NUMBER           PIC -(5)9.
       01 SHOWN-FIELD            PIC -(5)9.
       01 SHOWN-FAILURES         PIC Z(3)9.
       01 CHECK-TEXT             PIC X(40).
       01 EXPECTED               PIC S9(4) COMP-5.
       01 GOT-VALUE              PIC X(30).
       01 WANT-VALUE             PIC X(30).
       01 VALUE-NAME             PIC X(12).

      *> Settings text (code 92): ?DBG "0" turns the runtime's error
      *> boxes off, so that a refused call comes back without a
      *> question to the user.
       01 SETTINGS-BLOCK.
          05 SB-RETURN           PIC S9(4) COMP-5.
          05 SB-LENGTH           PIC S9(4) COMP-5 VALUE 8.
          05 SB-TEXT             PIC X(8) VALUE "KDLDBG=0".

      *> Panel file open block (code 1): table of four part lengths
      *> (numeric part, mode letters, name part, number of name
      *> characters to take), then the mode letters and the file name.
      *> A bare name is found beside the program.
       01 OPEN-BLOCK.
          05 OB-RETURN           PIC S9(4) COMP-5.
          05 OB-TABLE            PIC S9(4) COMP-5 VALUE 10.
          05 OB-NUMERIC-LENGTH   PIC S9(4) COMP-5 VALUE 0.
          05 OB-MODE-LENGTH      PIC S9(4) COMP-5 VALUE 2.
          05 OB-NAME-LENGTH      PIC S9(4) COMP-5 VALUE 12.
          05 OB-NAME-CHARS       PIC S9(4) COMP-5 VALUE 12.
          05 OB-MODE             PIC X(2) VALUE "r ".
          05 OB-NAME             PIC X(12) VALUE "kdlorder.pan".

      *> Window definition (code 0): table of the state, options,
      *> title room and title length; the 42-byte window state (64
      *> columns by 17 rows, centred on the screen), the 38-byte window
      *> options (window name, no panel or menu yet) and the title.
       01 WINDOW-BLOCK.
          05 WB-RETURN           PIC S9(4) COMP-5.
          05 WB-TABLE            PIC S9(4) COMP-5 VALUE 10.
          05 WB-STATE-LENGTH     PIC S9(4) COMP-5 VALUE 42.
          05 WB-OPTIONS-LENGTH   PIC S9(4) COMP-5 VALUE 38.
          05 WB-TITLE-ROOM       PIC S9(4) COMP-5 VALUE 12.
          05 WB-TITLE-LENGTH     PIC S9(4) COMP-5 VALUE 11.
          05 WB-STATE.
             10 WS-ID            PIC S9(4) COMP-5 VALUE 0.
             10 WS-PARENT        PIC S9(4) COMP-5 VALUE 0.
             10 WS-HANDLE        PIC S9(9) COMP-5 VALUE 0.
             10 WS-COLUMNS       PIC S9(4) COMP-5 VALUE 64.
             10 WS-ROWS          PIC S9(4) COMP-5 VALUE 17.
             10 WS-ROW           PIC S9(4) COMP-5 VALUE -9999.
             10 WS-REST          PIC X(28) VALUE LOW-VALUES.
          05 WB-OPTIONS.
             10 WO-WINDOW-NAME   PIC X(8) VALUE "ORDERWIN".
             10 WO-PANEL-NAME    PIC X(8) VALUE SPACES.
             10 WO-MENU-NAME     PIC X(8) VALUE SPACES.
             10 WO-FLAGS         PIC X(5) VALUE LOW-VALUES.
             10 WO-SHOW          PIC X VALUE SPACE.
             10 WO-REST          PIC X(8) VALUE LOW-VALUES.
          05 WB-TITLE            PIC X(12) VALUE "Order entry".

      *> Converse block (code 19): a 38-byte length table, the key
      *> area, the names area, the position and the open flags, then
      *> the data areas. Area 1 is the program data record ORDER-DATA
      *> and area 2 the colour letters, one per attribute byte, in
      *> ORDER-ATTR (all zero: every field keeps its own colour); both
      *> come from the copy member. The open-flags part is given 16
      *> bytes: the engine reads the first two, the other fourteen are
      *> a guard just before the data record; another guard follows
      *> the areas. Nothing the conversation does may change either.
       01 ORDER-CONVERSE.
          03 OC-RETURN           PIC S9(4) COMP-5.
          03 OC-TABLE.
             05 OC-TABLE-LENGTH  PIC S9(4) COMP-5 VALUE 38.
             05 OC-KEY-LENGTH    PIC S9(4) COMP-5 VALUE 40.
             05 OC-NAMES-LENGTH  PIC S9(4) COMP-5 VALUE 122.
             05 OC-POS-LENGTH    PIC S9(4) COMP-5 VALUE 6.
             05 OC-OPEN-LENGTH   PIC S9(4) COMP-5 VALUE 16.
             05 OC-DATA-LENGTH   PIC S9(4) COMP-5 VALUE 0.
             05 OC-COLOUR-LENGTH PIC S9(4) COMP-5 VALUE 0.
             05 OC-STATE-LENGTH  PIC S9(4) COMP-5 VALUE 0.
             05 OC-AREA4-LENGTH  PIC S9(4) COMP-5 VALUE 0.
             05 OC-BYTE-LENGTH   PIC S9(4) COMP-5 VALUE 0.
             05 FILLER           PIC X(6) VALUE LOW-VALUES.
             05 OC-DATA-LENGTH32 PIC S9(9) COMP-5 VALUE 0.
             05 OC-COLOUR-LENGTH32 PIC S9(9) COMP-5 VALUE 0.
             05 OC-STATE-LENGTH32 PIC S9(9) COMP-5 VALUE 0.
          03 OC-KEY-AREA.
             05 OC-KEY-CODE      PIC S9(4) COMP-5.
             05 OC-CURSOR-FIELD  PIC S9(4) COMP-5.
             05 FILLER           PIC X(36).
          03 OC-NAMES.
             05 OC-PANEL-NAME    PIC X(8).
             05 OC-FIELD-NAME    PIC X(30).
             05 FILLER           PIC X(84).
          03 OC-POSITION         PIC X(6).
          03 OC-OPEN-FLAGS       PIC X(2).
          03 OC-GUARD-BEFORE     PIC X(14).
           COPY "ORDER.cpy"
                REPLACING ==01 ORDER-DATA== BY ==03 ORDER-DATA==
                          ==01 ORDER-ATTR== BY ==03 ORDER-ATTR==.
          03 OC-GUARD-AFTER      PIC X(16).

       01 GUARD-TEXT             PIC X(16) VALUE "guard-guard-guar".

      *> Key block (code 85): the number of bytes of key codes, then
      *> the codes, queued as if they were typed.
       01 KEY-BLOCK.
          05 KB-RETURN           PIC S9(4) COMP-5.
          05 KB-LENGTH           PIC S9(4) COMP-5.
          05 KB-KEY              PIC S9(4) COMP-5 OCCURS 120.
       01 KEY-COUNT              PIC S9(4) COMP-5.
       01 CHAR-INDEX             PIC S9(4) COMP-5.
       01 TYPED-INDEX            PIC S9(4) COMP-5.

      *> Key codes: characters as themselves.
       01 K-TAB                  PIC S9(4) COMP-5 VALUE 9.
       01 K-ENTER                PIC S9(4) COMP-5 VALUE 13.

      *> What --auto types, each entry its number of keys and the
      *> keys: a text into each engine-drawn field in tab order, a
      *> space that checks the rush box; Tab between the fields, then
      *> Tab to the OK button and Enter there. The values are checked
      *> in the record afterwards (the date comes back in program
      *> form, the quantity with its leading zeros, the box as "Y").
       01 TYPED-TABLE.
          05 FILLER PIC X(32) VALUE "10ACME TOOLS".
          05 FILLER PIC X(32) VALUE "06004711".
          05 FILLER PIC X(32) VALUE "0812242026".
          05 FILLER PIC X(32) VALUE "0242".
          05 FILLER PIC X(32) VALUE "17Leave at the gate".
          05 FILLER PIC X(32) VALUE "01 ".
       01 TYPED-VALUES REDEFINES TYPED-TABLE.
          05 TYPED-ENTRY OCCURS 6.
             10 TYPED-LENGTH     PIC 99.
             10 TYPED-TEXT       PIC X(30).

      *> Codes 3, 12, 16 and 23 take no parts.
       01 EMPTY-BLOCK.
          05 EB-RETURN           PIC S9(4) COMP-5.
          05 EB-TABLE            PIC S9(4) COMP-5 VALUE 2.

       PROCEDURE DIVISION.
       MAIN-LINE.
           ACCEPT COMMAND-LINE-TEXT FROM COMMAND-LINE
           MOVE SPACES TO RUN-MODE SHOT-FILE
           UNSTRING COMMAND-LINE-TEXT DELIMITED BY ALL SPACE
               INTO RUN-MODE SHOT-FILE
           END-UNSTRING
           IF RUN-MODE = "--auto"
              SET IS-AUTO-MODE TO TRUE
           END-IF

           MOVE 92 TO FUNCTION-CODE
           CALL "kdld" USING FUNCTION-CODE SETTINGS-BLOCK
                RETURNING CALL-RESULT
           MOVE 1 TO FUNCTION-CODE
           CALL "kdld" USING FUNCTION-CODE OPEN-BLOCK
                RETURNING CALL-RESULT
           IF CALL-RESULT NOT = 0
              MOVE CALL-RESULT TO SHOWN-NUMBER
              DISPLAY "demo: opening kdlorder.pan (code 1) answered"
                      SHOWN-NUMBER
              MOVE 1 TO RETURN-CODE
              PERFORM END-RUN
              GOBACK
           END-IF
           MOVE 0 TO FUNCTION-CODE
           CALL "kdld" USING FUNCTION-CODE WINDOW-BLOCK
                RETURNING CALL-RESULT
           IF CALL-RESULT NOT = 0
              MOVE CALL-RESULT TO SHOWN-NUMBER
              DISPLAY "demo: opening the window (code 0) answered"
                      SHOWN-NUMBER
              MOVE 1 TO RETURN-CODE
              PERFORM END-RUN
              GOBACK
           END-IF

           PERFORM PREPARE-CONVERSE
           PERFORM CHECK-WRONG-BLOCKS

           IF IS-AUTO-MODE
              PERFORM QUEUE-KEYS
              CALL "demo_Watchdog" USING BY VALUE WATCH-SECONDS
           ELSE
              DISPLAY "Fill in the order; Tab moves on, Enter or OK "
                      "ends, Esc drops a field's input."
           END-IF

           MOVE 19 TO FUNCTION-CODE
           CALL "kdld" USING FUNCTION-CODE ORDER-CONVERSE
                RETURNING CALL-RESULT
           PERFORM SHOW-OUTCOME

           IF IS-AUTO-MODE
              PERFORM CHECK-OUTCOME
              IF SHOT-FILE NOT = SPACES
                 PERFORM TAKE-SCREENSHOT
              END-IF
           END-IF

           MOVE 12 TO FUNCTION-CODE
           CALL "kdld" USING FUNCTION-CODE EMPTY-BLOCK
           MOVE 23 TO FUNCTION-CODE
           CALL "kdld" USING FUNCTION-CODE EMPTY-BLOCK
           PERFORM END-RUN

           IF IS-AUTO-MODE
              IF FAILURES = 0
                 DISPLAY "demo: every value came back as typed"
                 MOVE 0 TO RETURN-CODE
              ELSE
                 MOVE FAILURES TO SHOWN-FAILURES
                 DISPLAY "demo: FAILED (" SHOWN-FAILURES " checks)"
                 MOVE 1 TO RETURN-CODE
              END-IF
           ELSE
              IF CALL-RESULT = 0
                 MOVE 0 TO RETURN-CODE
              ELSE
                 MOVE 1 TO RETURN-CODE
              END-IF
           END-IF
           GOBACK.

      *> The converse block for ORDER: the data record blank with the
      *> rush box unchecked ("N"), the colour letters zero, the cursor on the
      *> first field (id 1), the guards set.
       PREPARE-CONVERSE.
           MOVE LOW-VALUES TO OC-KEY-AREA OC-POSITION
           MOVE SPACES TO OC-NAMES OC-OPEN-FLAGS
           MOVE "ORDER" TO OC-PANEL-NAME
           MOVE 1 TO OC-CURSOR-FIELD
           MOVE SPACES TO ORDER-DATA
           MOVE "N" TO RUSH
           MOVE LOW-VALUES TO ORDER-ATTR
           MOVE GUARD-TEXT TO OC-GUARD-BEFORE OC-GUARD-AFTER
           MOVE FUNCTION LENGTH(ORDER-DATA) TO OC-DATA-LENGTH
           MOVE FUNCTION LENGTH(ORDER-ATTR) TO OC-COLOUR-LENGTH.

      *> The same block with wrong part lengths, once each: a negative
      *> data-area length, and a 32-bit data-area length larger than
      *> any record. Each call is refused with 1, nothing is conversed,
      *> and the program goes on with the good block.
       CHECK-WRONG-BLOCKS.
           MOVE 19 TO FUNCTION-CODE
           MOVE 1 TO EXPECTED
           MOVE -69 TO OC-DATA-LENGTH
           MOVE "converse, negative data length" TO CHECK-TEXT
           PERFORM CALL-WRONG-BLOCK
           MOVE 0 TO OC-DATA-LENGTH
           MOVE 2000000000 TO OC-DATA-LENGTH32
           MOVE "converse, data longer than any record" TO CHECK-TEXT
           PERFORM CALL-WRONG-BLOCK
           MOVE 0 TO OC-DATA-LENGTH32
           MOVE FUNCTION LENGTH(ORDER-DATA) TO OC-DATA-LENGTH.

       CALL-WRONG-BLOCK.
           MOVE -7 TO OC-RETURN
           CALL "kdld" USING FUNCTION-CODE ORDER-CONVERSE
                RETURNING CALL-RESULT
           MOVE CALL-RESULT TO SHOWN-NUMBER
           IF CALL-RESULT = EXPECTED AND OC-RETURN = EXPECTED
              DISPLAY "ok    " CHECK-TEXT " answered" SHOWN-NUMBER
           ELSE
              ADD 1 TO FAILURES
              DISPLAY "WRONG " CHECK-TEXT " answered" SHOWN-NUMBER
           END-IF.

      *> Code 85: every typed entry, Tab between them, Tab, Enter.
       QUEUE-KEYS.
           MOVE 0 TO KEY-COUNT
           PERFORM VARYING TYPED-INDEX FROM 1 BY 1
                   UNTIL TYPED-INDEX > 6
              IF TYPED-INDEX > 1
                 ADD 1 TO KEY-COUNT
                 MOVE K-TAB TO KB-KEY(KEY-COUNT)
              END-IF
              PERFORM VARYING CHAR-INDEX FROM 1 BY 1
                      UNTIL CHAR-INDEX > TYPED-LENGTH(TYPED-INDEX)
                 ADD 1 TO KEY-COUNT
                 COMPUTE KB-KEY(KEY-COUNT) = FUNCTION ORD(
                    TYPED-TEXT(TYPED-INDEX)(CHAR-INDEX:1)) - 1
              END-PERFORM
           END-PERFORM
           ADD 1 TO KEY-COUNT
           MOVE K-TAB TO KB-KEY(KEY-COUNT)
           ADD 1 TO KEY-COUNT
           MOVE K-ENTER TO KB-KEY(KEY-COUNT)
           COMPUTE KB-LENGTH = 2 * KEY-COUNT
           MOVE 85 TO FUNCTION-CODE
           CALL "kdld" USING FUNCTION-CODE KEY-BLOCK
                RETURNING CALL-RESULT
           IF CALL-RESULT NOT = 0
              ADD 1 TO FAILURES
              MOVE CALL-RESULT TO SHOWN-NUMBER
              DISPLAY "demo: queueing the keys (code 85) answered"
                      SHOWN-NUMBER
           END-IF.

       SHOW-OUTCOME.
           MOVE CALL-RESULT TO SHOWN-NUMBER
           DISPLAY "converse answered" SHOWN-NUMBER
           MOVE OC-KEY-CODE TO SHOWN-NUMBER
           MOVE OC-CURSOR-FIELD TO SHOWN-FIELD
           DISPLAY "ending key" SHOWN-NUMBER " in field" SHOWN-FIELD
                   " (" FUNCTION TRIM(OC-FIELD-NAME) ")"
           DISPLAY "  customer   """ CUSTOMER """"
           DISPLAY "  order no.  """ ORDER-NO """"
           DISPLAY "  date       """ ORDER-DATE """"
           DISPLAY "  quantity   """ QUANTITY """"
           DISPLAY "  notes      """ NOTES """"
           DISPLAY "  rush       """ RUSH """".

      *> The ending key is Enter on the OK button (id 7); every value
      *> is the one typed, in program form; the colour letters and the
      *> guards are as they were.
       CHECK-OUTCOME.
           IF CALL-RESULT NOT = 0 OR OC-RETURN NOT = 0
              ADD 1 TO FAILURES
              DISPLAY "demo: the conversation did not answer 0"
           END-IF
           IF OC-KEY-CODE NOT = K-ENTER OR OC-CURSOR-FIELD NOT = 7
              ADD 1 TO FAILURES
              DISPLAY "demo: expected Enter on the OK button (7)"
           END-IF
           MOVE "customer" TO VALUE-NAME
           MOVE CUSTOMER TO GOT-VALUE
           MOVE "ACME TOOLS" TO WANT-VALUE
           PERFORM CHECK-VALUE
           MOVE "order no." TO VALUE-NAME
           MOVE ORDER-NO TO GOT-VALUE
           MOVE "004711" TO WANT-VALUE
           PERFORM CHECK-VALUE
           MOVE "date" TO VALUE-NAME
           MOVE ORDER-DATE TO GOT-VALUE
           MOVE "20261224" TO WANT-VALUE
           PERFORM CHECK-VALUE
           MOVE "quantity" TO VALUE-NAME
           MOVE QUANTITY TO GOT-VALUE
           MOVE "0042" TO WANT-VALUE
           PERFORM CHECK-VALUE
           MOVE "notes" TO VALUE-NAME
           MOVE NOTES TO GOT-VALUE
           MOVE "Leave at the gate" TO WANT-VALUE
           PERFORM CHECK-VALUE
           MOVE "rush" TO VALUE-NAME
           MOVE RUSH TO GOT-VALUE
           MOVE "Y" TO WANT-VALUE
           PERFORM CHECK-VALUE
           IF ORDER-ATTR NOT = LOW-VALUES
              ADD 1 TO FAILURES
              DISPLAY "demo: the colour letters were changed"
           END-IF
           IF OC-GUARD-BEFORE NOT = GUARD-TEXT(1:14)
              ADD 1 TO FAILURES
              DISPLAY "demo: the guard before the data was changed"
           END-IF
           IF OC-GUARD-AFTER NOT = GUARD-TEXT
              ADD 1 TO FAILURES
              DISPLAY "demo: the guard after the data was changed"
           END-IF.

       CHECK-VALUE.
           IF GOT-VALUE NOT = WANT-VALUE
              ADD 1 TO FAILURES
              DISPLAY "demo: " FUNCTION TRIM(VALUE-NAME) " is """
                      FUNCTION TRIM(GOT-VALUE TRAILING)
                      """, typed """
                      FUNCTION TRIM(WANT-VALUE TRAILING) """"
           END-IF.

      *> A picture of the window as the conversation left it.
       TAKE-SCREENSHOT.
           MOVE SPACES TO SHOT-FILE-Z
           STRING FUNCTION TRIM(SHOT-FILE) DELIMITED BY SIZE
                  NUL-CHARACTER DELIMITED BY SIZE
                  INTO SHOT-FILE-Z
           END-STRING
           CALL "demo_Screenshot" USING SHOT-FILE-Z
                RETURNING SHOT-RESULT
           IF SHOT-RESULT NOT = 0
              ADD 1 TO FAILURES
              DISPLAY "demo: no picture of the window in "
                      FUNCTION TRIM(SHOT-FILE)
           ELSE
              DISPLAY "demo: the window is pictured in "
                      FUNCTION TRIM(SHOT-FILE)
           END-IF.

       END-RUN.
           MOVE 16 TO FUNCTION-CODE
           CALL "kdld" USING FUNCTION-CODE EMPTY-BLOCK.
