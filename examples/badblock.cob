       IDENTIFICATION DIVISION.
       PROGRAM-ID. BADBLOCK.
      *> Calls the panel runtime as an application does, through
      *> "kdld" with a binary function code and a parameter block, and
      *> checks how it meets bad input: a block whose length table is
      *> wrong is refused with 1 and the run goes on; good blocks
      *> before and after answer 0. Each answer is checked twice: the
      *> result of the call and the return field of the block.
      *> RETURN-CODE is 0 only when every answer was the expected one.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 FUNCTION-CODE          PIC S9(4) COMP-5.
       01 CALL-RESULT            PIC S9(9) COMP-5.
       01 BLOCK-RETURN           PIC S9(4) COMP-5.
       01 EXPECTED               PIC S9(4) COMP-5.
       01 CHECK-TEXT             PIC X(40).
       01 FAILURES               PIC 9(4) VALUE 0.
       01 SHOWN-RESULT           PIC -(5)9.
       01 SHOWN-RETURN           PIC -(5)9.
       01 SHOWN-EXPECTED         PIC -(5)9.
       01 SHOWN-FAILURES         PIC Z(3)9.

      *> Settings text (code 92): ?DBG "0" turns the runtime's error
      *> boxes off, so that refused calls come back without a question
      *> to the user.
       01 SETTINGS-BLOCK.
          05 SB-RETURN           PIC S9(4) COMP-5.
          05 SB-LENGTH           PIC S9(4) COMP-5 VALUE 8.
          05 SB-TEXT             PIC X(8) VALUE "KDLDBG=0".

      *> Panel file open block (codes 1 and 24): table of four part
      *> lengths (numeric part, mode letters, name part, number of name
      *> characters to take), then the mode letters and the file name.
       01 OPEN-BLOCK.
          05 OB-RETURN           PIC S9(4) COMP-5.
          05 OB-TABLE            PIC S9(4) COMP-5 VALUE 10.
          05 OB-NUMERIC-LENGTH   PIC S9(4) COMP-5 VALUE 0.
          05 OB-MODE-LENGTH      PIC S9(4) COMP-5 VALUE 2.
          05 OB-NAME-LENGTH      PIC S9(4) COMP-5 VALUE 300.
          05 OB-NAME-CHARS       PIC S9(4) COMP-5 VALUE 12.
          05 OB-MODE             PIC X(2) VALUE "wn".
          05 OB-NAME             PIC X(300) VALUE "badblock.pan".

      *> Window definition (code 0): table of the state, options, title
      *> room and title length; the 42-byte window state, the 38-byte
      *> window options and the title. Show letter "y": the window is
      *> kept in the window list without a screen window.
       01 WINDOW-BLOCK.
          05 WB-RETURN           PIC S9(4) COMP-5.
          05 WB-TABLE            PIC S9(4) COMP-5 VALUE 10.
          05 WB-STATE-LENGTH     PIC S9(4) COMP-5 VALUE 42.
          05 WB-OPTIONS-LENGTH   PIC S9(4) COMP-5 VALUE 38.
          05 WB-TITLE-ROOM       PIC S9(4) COMP-5 VALUE 8.
          05 WB-TITLE-LENGTH     PIC S9(4) COMP-5 VALUE 8.
          05 WB-STATE.
             10 WS-ID            PIC S9(4) COMP-5 VALUE 0.
             10 WS-PARENT        PIC S9(4) COMP-5 VALUE 0.
             10 WS-HANDLE        PIC S9(9) COMP-5 VALUE 0.
             10 WS-COLUMNS       PIC S9(4) COMP-5 VALUE 40.
             10 WS-ROWS          PIC S9(4) COMP-5 VALUE 10.
             10 WS-REST          PIC X(30) VALUE LOW-VALUES.
          05 WB-OPTIONS.
             10 WO-WINDOW-NAME   PIC X(8) VALUE "BADBLOCK".
             10 WO-PANEL-NAME    PIC X(8) VALUE LOW-VALUES.
             10 WO-MENU-NAME     PIC X(8) VALUE LOW-VALUES.
             10 WO-FLAGS         PIC X(5) VALUE LOW-VALUES.
             10 WO-SHOW          PIC X VALUE "y".
             10 WO-REST          PIC X(8) VALUE LOW-VALUES.
          05 WB-TITLE            PIC X(8) VALUE "Badblock".

      *> Codes 3, 12, 16 and 23 take no parts.
       01 EMPTY-BLOCK.
          05 EB-RETURN           PIC S9(4) COMP-5.
          05 EB-TABLE            PIC S9(4) COMP-5 VALUE 2.

       PROCEDURE DIVISION.
       MAIN-LINE.
           MOVE 92 TO FUNCTION-CODE
           MOVE -7 TO SB-RETURN
           CALL "kdld" USING FUNCTION-CODE SETTINGS-BLOCK
                RETURNING CALL-RESULT
           MOVE SB-RETURN TO BLOCK-RETURN
           MOVE "settings text" TO CHECK-TEXT
           MOVE 0 TO EXPECTED
           PERFORM CHECK-ANSWER

           MOVE 24 TO FUNCTION-CODE
           MOVE "create the panel file" TO CHECK-TEXT
           MOVE 0 TO EXPECTED
           PERFORM CALL-OPEN-BLOCK
           MOVE 23 TO FUNCTION-CODE
           MOVE "close it" TO CHECK-TEXT
           PERFORM CALL-EMPTY-BLOCK

           MOVE 1 TO FUNCTION-CODE
           MOVE 1 TO EXPECTED
           MOVE -2 TO OB-MODE-LENGTH
           MOVE "open, negative mode part" TO CHECK-TEXT
           PERFORM CALL-OPEN-BLOCK
           MOVE 2 TO OB-MODE-LENGTH

           MOVE -10 TO OB-TABLE
           MOVE "open, negative table length" TO CHECK-TEXT
           PERFORM CALL-OPEN-BLOCK
           MOVE 10 TO OB-TABLE

           MOVE 300 TO OB-NAME-CHARS
           MOVE ALL "x" TO OB-NAME
           MOVE "open, name longer than any path" TO CHECK-TEXT
           PERFORM CALL-OPEN-BLOCK
           MOVE 12 TO OB-NAME-CHARS
           MOVE "badblock.pan" TO OB-NAME

           MOVE 0 TO EXPECTED
           MOVE "open, good block" TO CHECK-TEXT
           PERFORM CALL-OPEN-BLOCK

           MOVE 0 TO FUNCTION-CODE
           MOVE 1 TO EXPECTED
           MOVE -42 TO WB-STATE-LENGTH
           MOVE "window, negative state part" TO CHECK-TEXT
           PERFORM CALL-WINDOW-BLOCK
           MOVE 42 TO WB-STATE-LENGTH

           MOVE 0 TO EXPECTED
           MOVE "window, good block" TO CHECK-TEXT
           PERFORM CALL-WINDOW-BLOCK
           MOVE 3 TO FUNCTION-CODE
           MOVE "display the window" TO CHECK-TEXT
           PERFORM CALL-EMPTY-BLOCK
           MOVE 12 TO FUNCTION-CODE
           MOVE "close the window" TO CHECK-TEXT
           PERFORM CALL-EMPTY-BLOCK
           MOVE 23 TO FUNCTION-CODE
           MOVE "close the panel file" TO CHECK-TEXT
           PERFORM CALL-EMPTY-BLOCK
           MOVE 16 TO FUNCTION-CODE
           MOVE "end of the run" TO CHECK-TEXT
           PERFORM CALL-EMPTY-BLOCK

           MOVE FAILURES TO SHOWN-FAILURES
           IF FAILURES = 0
              DISPLAY "badblock: every answer as expected"
              MOVE 0 TO RETURN-CODE
           ELSE
              DISPLAY "badblock: " SHOWN-FAILURES " wrong answers"
              MOVE 1 TO RETURN-CODE
           END-IF
           GOBACK.

      *> Each call first puts -7 in the return field, so that a block
      *> the runtime did not answer shows.
       CALL-OPEN-BLOCK.
           MOVE -7 TO OB-RETURN
           CALL "kdld" USING FUNCTION-CODE OPEN-BLOCK
                RETURNING CALL-RESULT
           MOVE OB-RETURN TO BLOCK-RETURN
           PERFORM CHECK-ANSWER.

       CALL-WINDOW-BLOCK.
           MOVE -7 TO WB-RETURN
           CALL "kdld" USING FUNCTION-CODE WINDOW-BLOCK
                RETURNING CALL-RESULT
           MOVE WB-RETURN TO BLOCK-RETURN
           PERFORM CHECK-ANSWER.

       CALL-EMPTY-BLOCK.
           MOVE -7 TO EB-RETURN
           CALL "kdld" USING FUNCTION-CODE EMPTY-BLOCK
                RETURNING CALL-RESULT
           MOVE EB-RETURN TO BLOCK-RETURN
           PERFORM CHECK-ANSWER.

       CHECK-ANSWER.
           MOVE CALL-RESULT TO SHOWN-RESULT
           MOVE BLOCK-RETURN TO SHOWN-RETURN
           MOVE EXPECTED TO SHOWN-EXPECTED
           IF CALL-RESULT = EXPECTED AND BLOCK-RETURN = EXPECTED
              DISPLAY "ok    " CHECK-TEXT " answer" SHOWN-RESULT
                      " return field" SHOWN-RETURN
           ELSE
              ADD 1 TO FAILURES
              DISPLAY "WRONG " CHECK-TEXT " answer" SHOWN-RESULT
                      " return field" SHOWN-RETURN
                      " expected" SHOWN-EXPECTED
           END-IF.
