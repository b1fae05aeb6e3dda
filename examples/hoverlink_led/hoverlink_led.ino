// Turns the board's LED on when hoverlink sends "High" and off at "Low".
// hoverlink puts four backspace bytes ahead of each word; they are skipped
// here, so the sketch only ever looks at letters.

const long SPEED = 9600;  // the speed in hoverlink.ini

char word_buffer[8];
int word_length = 0;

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
    if (strcmp(word_buffer, "High") == 0) digitalWrite(LED_BUILTIN, HIGH);
    if (strcmp(word_buffer, "Low") == 0) digitalWrite(LED_BUILTIN, LOW);
  }
}
