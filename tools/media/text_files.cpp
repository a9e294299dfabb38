// The text media: the default model "Basic.txt", the start-up scenario
// "System.qvs", and the samples in Data/. They are written out here (rather
// than kept as loose files) so that one program makes every medium and a
// regeneration checks them all alike.

#include <string>

#include "media_files.h"

namespace {

const char* const basicModel = R"qv(// The default model: a small car with steered front wheels.
// Up and Down drive, Left and Right steer, Z brakes.
Val
{
	ENGINE(default=0, min=-1500, max=1500, step=300)
	STEER(default=0, min=-25, max=25, step=5)
	BRAKE(default=0, min=0, max=40, step=40)
}
Key
{
	0:ENGINE(step=300)
	1:ENGINE(step=-300)
	2:STEER(step=-5)
	3:STEER(step=5)
	4:BRAKE(step=40)
}
Body {
	Core() {
		N:Chip() {
			W:Rudder(angle=STEER) {
				W:Wheel(angle=90, power=-ENGINE, brake=BRAKE) {}
			}
			E:Rudder(angle=STEER) {
				E:Wheel(angle=90, power=ENGINE, brake=BRAKE) {}
			}
		}
		W:Wheel(angle=90, power=-ENGINE, brake=BRAKE) {}
		E:Wheel(angle=90, power=ENGINE, brake=BRAKE) {}
	}
}
Lua {
-- Shows the car's speed on the model's first output line.
function OnFrame()
	local v = math.sqrt(_VX(0) ^ 2 + _VY(0) ^ 2 + _VZ(0) ^ 2)
	out(0, "Speed ", v * 3.6, " km/h")
end
}
MODELEND
)qv";

const char* const systemScenario = R"qv(-- The scenario that runs at start-up: a few lines of help, and F1 hides them.
-- They stand on lines 7 to 10, below the log state, the course sign and the
-- goal code, each short enough for the room right of the view letter.
showHelp = 1

function OnInit()
	_COMPASS(0, -100000, 0)
end

function OnMode()
	showHelp = 1 - showHelp
end

function OnFrame()
	if showHelp == 1 then
		out(7, "Up/Down: drive")
		out(8, "Left/Right: steer")
		out(9, "Z: brake")
		out(10, "F1: hide this help")
	end
end
)qv";

const char* const carModel = R"qv(// A car with a body shell: rear-wheel drive, front steering, a cowl roof.
// Up and Down drive, Left and Right steer, Z brakes.
Val
{
	ENGINE(default=0, min=-2000, max=2000, step=400)
	STEER(default=0, min=-30, max=30, step=6)
	BRAKE(default=0, min=0, max=60, step=60)
	PAINT(default=#E03020, disp=0)
}
Key
{
	0:ENGINE(step=400)
	1:ENGINE(step=-400)
	2:STEER(step=-6)
	3:STEER(step=6)
	4:BRAKE(step=60)
}
Body {
	Core(color=PAINT) {
		N:Chip(color=PAINT) {
			N:Chip(color=PAINT) {
				W:Rudder(angle=STEER) {
					W:Wheel(angle=90, brake=BRAKE, option=1) {}
				}
				E:Rudder(angle=STEER) {
					E:Wheel(angle=90, brake=BRAKE, option=1) {}
				}
			}
		}
		S:Chip(color=PAINT) {
			W:Wheel(angle=90, power=-ENGINE, brake=BRAKE, option=1) {}
			E:Wheel(angle=90, power=ENGINE, brake=BRAKE, option=1) {}
			S:Weight() {}
		}
		W:Cowl(color=#202020, option=1) {}
		E:Cowl(color=#202020, option=1) {}
	}
}
MODELEND
)qv";

const char* const planeModel = R"qv(// A plane: two jets under the wings, ailerons, an elevator and two rudders.
// Up and Down set the thrust, Left and Right roll and yaw, keys 5 and 6 pitch.
Val
{
	THRUST(default=0, min=0, max=30000, step=0)
	ROLL(default=0, min=-20, max=20, step=4)
	PITCH(default=0, min=-20, max=20, step=4)
	YAW(default=0, min=-25, max=25, step=5)
}
Key
{
	0:THRUST(step=1500)
	1:THRUST(step=-1500)
	2:ROLL(step=-4)
	,YAW(step=-5)
	3:ROLL(step=4)
	,YAW(step=5)
	5:PITCH(step=4)
	6:PITCH(step=-4)
}
Body {
	Core() {
		N:Chip() {
			N:Cowl(option=3) {}
		}
		W:Chip() {
			N:Jet(angle=90, power=THRUST) {}
			W:Chip() {
				W:TrimF(angle=ROLL) {}
			}
		}
		E:Chip() {
			N:Jet(angle=90, power=THRUST) {}
			E:Chip() {
				E:TrimF(angle=ROLL) {}
			}
		}
		S:Frame() {
			S:Frame() {
				S:Trim(angle=PITCH) {}
				W:Rudder(angle=YAW) {}
				E:Rudder(angle=YAW) {}
			}
		}
	}
}
MODELEND
)qv";

const char* const tankModel = R"qv(// A tank: six driven wheels in two tracks and a gun (ARM) at the front.
// Up and Down drive, Left and Right turn on the spot, Z fires.
Val
{
	LEFT(default=0, min=-1500, max=1500, step=300)
	RIGHT(default=0, min=-1500, max=1500, step=300)
	FIRE(default=0, min=0, max=250000, step=250000)
}
Key
{
	0:LEFT(step=300)
	,RIGHT(step=300)
	1:LEFT(step=-300)
	,RIGHT(step=-300)
	2:LEFT(step=-300)
	,RIGHT(step=300)
	3:LEFT(step=300)
	,RIGHT(step=-300)
	4:FIRE(step=250000)
}
Body {
	Core(color=#607040) {
		N:Chip(color=#607040) {
			W:RLW(angle=90, power=-LEFT) {}
			E:RLW(angle=90, power=RIGHT) {}
			N:Arm(option=250000, power=FIRE, color=#404830) {}
		}
		W:RLW(angle=90, power=-LEFT) {}
		E:RLW(angle=90, power=RIGHT) {}
		S:Weight(color=#607040) {
			W:RLW(angle=90, power=-LEFT) {}
			E:RLW(angle=90, power=RIGHT) {}
		}
	}
}
MODELEND
)qv";

// A 10 x 10 plate of chips: the core, a row of nine to its east, and nine
// more rows north of it, each with its own row of nine. The frame
// benchmark loads it.
std::string hundredChipModel() {
    std::string text =
        "// A plate of 100 chips (10 x 10) for measuring the frame time.\n"
        "Val\n{\n}\nKey\n{\n}\nBody {\n";
    auto row = [](std::string& out, int depth, const std::string& indent) {
        for (int i = 0; i < 9; ++i) out += indent + std::string(size_t(i), '\t') + "E:Chip() {\n";
        for (int i = 8; i >= 0; --i) out += indent + std::string(size_t(i), '\t') + "}\n";
        (void)depth;
    };
    text += "\tCore() {\n";
    row(text, 0, "\t\t");
    std::string indent = "\t\t";
    for (int r = 1; r < 10; ++r) {
        text += indent + "N:Chip() {\n";
        indent += '\t';
        row(text, r, indent);
    }
    for (int r = 9; r >= 1; --r) {
        indent.pop_back();
        text += indent + "}\n";
    }
    text += "\t}\n}\nMODELEND\n";
    return text;
}

// A course on the default land: round the plain, over the ramp, across
// the slippery patch and back. Lines: tag and version, land, then per
// course its name, start (x, y, z, heading), the seven rules and one unused
// value, an unused number, checkpoints (x, y, z, angles about x, y, z,
// size) and the terminator line.
const char* const courseGameData = R"qv(QVG 1.0
Land.x
"Plain, ramp and ice"
0,0,0,0
1,1,1,1,1,0,1,0
0
0,2,-30,0,0,0,6
16,3,18,0,0,0,5
30,2,34,0,90,0,6
0,2,30,0,0,0,6
-30,2,-14,0,90,0,6
0,2,-6,0,0,0,6
-9999,0,0,0,0,0,0
"Up the road"
0,0,0,180
1,1,1,1,1,0,1,0
0
0,2,20,0,0,0,6
0,3,60,0,0,0,6
0,4,100,0,0,0,6
-9999,0,0,0,0,0,0
"END"
)qv";

}  // namespace

void makeTextFiles(MediaFileList& out) {
    out.push_back({"Resources/Basic.txt", basicModel});
    out.push_back({"Resources/System.qvs", systemScenario});
    out.push_back({"Data/Car.txt", carModel});
    out.push_back({"Data/Plane.txt", planeModel});
    out.push_back({"Data/Tank.txt", tankModel});
    out.push_back({"Data/Chips100.txt", hundredChipModel()});
    out.push_back({"Data/Course.qvg", courseGameData});
}
