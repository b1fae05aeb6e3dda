// Turns the board's LED on when hoverlink sends "High" and off at "Low", and
// says so: "LED on", "LED off", which hoverlink shows in the terminal it was
// started from. hoverlink puts four backspace bytes ahead of each word; they
// are skipped here, so the sketch only ever looks at letters.

const long SPEED = 9600;  // the speed in hoverlink.ini

char word_buffer[8];
int word_length = 0;

// Sets the LED and says so while a host has the port open. A board with
// native USB (Leonardo, Micro, Uno R4) can wait in a print that no host
// reads; one with a USB-serial chip (Uno R3, Nano, Mega) is always open and
// its prints go out at the line's speed, read or not.
void SetLed(int level, const char* reply) {
  digitalWrite(LED_BUILTIN, level);
  if (Serial) Serial.println(reply);
}

void setup() {
  pinMode(LED_BUILTIN, OUTPUT);
  digitalWrite(LED_BUILTIN, LOW);
  Serial.begin(SPEED);
}

void loop() {
  while (Serial.available() > 0) {
    char c = Serial.read();
    if (c == '\b') {  // the start of a new message
      word_length = 0;
      continue;
    }
    if (word_length < (int)sizeof(word_buffer) - 1) word_buffer[word_length++] = c;
    word_buffer[word_length] = '\0';
    if (strcmp(word_buffer, "High") == 0) SetLed(HIGH, "LED on");
    if (strcmp(word_buffer, "Low") == 0) SetLed(LOW, "LED off");
  }
}
