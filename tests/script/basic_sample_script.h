#pragma once
// A 200-line model script of the usual kinds of statement (assignments,
// IF blocks, built-in calls, PRINT lines and a 50-pass GOTO loop), written
// as the model reader stores a SCRIPT block: upper case, one blank between
// tokens. The benchmark times it and the allocation test runs it.

#include <string>

inline std::string basicSampleScript() {
    std::string s;
    int lines = 0;
    auto line = [&](const std::string& text) {
        s += text;
        s += ' ';
        ++lines;
    };
    line("N = 0");
    line("LABEL LOOP");
    line("N = N + 1");
    line("S = S + _SIN(N * 0.1) * _COS(N * 0.2)");
    line("IF N < 50 { GOTO LOOP }");
    for (int i = 0; lines < 195; ++i) {
        switch (i % 6) {
            case 0: line("A" + std::to_string(i) + " = _X(0) + _Y(1) * 2 - _Z(2) / 3"); break;
            case 1: line("IF _VEL(0) > 1 & _KEY(" + std::to_string(i % 17) + ") { SPEED = SPEED + 1 }"); break;
            case 2: line("B = _SQRT(_LEN3(_VX(0), _VY(0), _VZ(0))) + _ABS(-" + std::to_string(i) + ")"); break;
            case 3: line("PRINT " + std::to_string(i % 25) + ", \"v=\", _VEL(0), \" n=\", N"); break;
            case 4: line("IF SPEED > 90 { SPEED = 0 } V = _ROUND(_EY(0) * 10) / 10"); break;
            case 5: line("C = (A0 + B) * -2 <= S | _TYPE(3) = 33"); break;
        }
    }
    line("_SETCOLOR(#FF8000):");
    line("_MOVE3D(0, 0, 0):");
    line("_LINE3D(_X(0), _Y(0), _Z(0)):");
    line("PRINT 24, \"end \", S");
    line("END");
    return s;
}
